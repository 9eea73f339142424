#pragma once

// How the feed notices a connection whose peer has gone silent at the network level (cable
// out, host down): keepalive probes after `idleS` seconds without traffic, every `intervalS`
// seconds, and the connection counts as lost when `probes` of them go unanswered.
struct TcpKeepAlive
{
    int idleS = 6;
    int intervalS = 2;
    int probes = 3;

    int deadAfterS() const { return idleS + intervalS * probes; }
};
