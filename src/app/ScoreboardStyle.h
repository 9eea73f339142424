#pragma once

// Registers the style singleton `ScoreboardStyle` 1.0 from qrc:/Style.qml.
void registerScoreboardStyle();

// Makes the embedded Roboto at 12 px the application font: the panel is laid out for it, and the
// board may have no other font.
void useScreenFont();
