#pragma once

#include <QLoggingCategory>
#include <QtGlobal>

// Per-hop times of a record, a call or a press on its way to the unit, off by default:
// QT_LOGGING_RULES="lumetra.latency.debug=true". Stamps are CLOCK_REALTIME ns so that they line
// up with the peer's kernel receive stamps.
Q_DECLARE_LOGGING_CATEGORY(lcLatency)

qint64 latencyStampNs();
