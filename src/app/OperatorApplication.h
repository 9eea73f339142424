#pragma once

#include "OperatorConfig.h"

// Builds the application, publishes the native objects to the screen, starts the panel sender,
// runs the event loop and tears everything down in order. Returns the event loop's result.
int runOperator(int &argc, char **argv, const OperatorConfig &config = {});
