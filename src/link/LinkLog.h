#pragma once

#include <QLoggingCategory>

// A line for each datagram sent and each peer state, off by default:
// QT_LOGGING_RULES="lumetra.link.debug=true". By default the link logs only its warnings, each
// kind at most once a second.
Q_DECLARE_LOGGING_CATEGORY(lcLink)
