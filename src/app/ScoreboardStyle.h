#pragma once

// Registers the style singleton `ScoreboardStyle` 1.0 from qrc:/Style.qml.
void registerScoreboardStyle();
