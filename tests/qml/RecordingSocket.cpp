/*
 * Records what the screen sends over a link: each command or image is kept and announced through
 * changed, and clear empties the record and announces that too.
 */
#include "RecordingSocket.h"

void RecordingSocket::sendCommand(const QString &command)
{
    m_commands.append(command);
    emit changed();
}

void RecordingSocket::sendImage(const QImage &image)
{
    ++m_images;
    m_lastImage = image;
    emit changed();
}

void RecordingSocket::clear()
{
    m_commands.clear();
    m_images = 0;
    m_lastImage = QImage();
    emit changed();
}

void RecordingSocket::setLumetraState(const QJsonObject &state)
{
    m_state = state;
    emit lumetraStateChanged(m_state);
}
