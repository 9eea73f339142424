/*
 * Defines the link's logging category, with only warnings shown by default.
 */
#include "LinkLog.h"

Q_LOGGING_CATEGORY(lcLink, "lumetra.link", QtWarningMsg)
