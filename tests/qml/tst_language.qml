import QtQuick 2.12
import QtTest 1.12

// The window's texts in Russian, their own language, and in English, read off the real documents.
// What goes to the track's panel stays as it is.
ScreenTestCase {
    name: "Language"

    function cleanup() {
        testHelper.useLanguage("ru")
    }

    // The first visible item under `item` that shows `text`.
    function showing(item, text) {
        if (item.visible !== false && item.text === text)
            return item
        var kids = item.children || []
        var inContent = false
        for (var i = 0; i < kids.length; ++i) {
            inContent = inContent || kids[i] === item.contentItem
            var found = showing(kids[i], text)
            if (found)
                return found
        }
        return item.contentItem && !inContent ? showing(item.contentItem, text) : null
    }

    function test_labels_data() {
        return labels().map(function (row) { row.tag = row.ru; return row })
    }

    function labels() {
        return [
            { ru: "СБРОС", en: "RESET" },
            { ru: "СИГНАЛ", en: "SIGNAL" },
            { ru: "СТАРТ<br>С МЕСТА", en: "STANDING<br>START" },
            { ru: "СТАРТ<br>С ХОДА", en: "ROLLING<br>START" },
            { ru: "Источник данных", en: "Timing feed" },
            { ru: "Адрес:порт источника", en: "Source address:port" },
            { ru: "Подключение к Orbits", en: "Orbits connection" },
            { ru: "отключен", en: "disconnected" },
            { ru: "Время заезда", en: "Race time" },
            { ru: "Оставшееся время", en: "Time to go" },
            { ru: "Осталось кругов", en: "Laps to go" },
            { ru: "Флаг", en: "Flag" },
            { ru: "Светофор", en: "Start lights" },
            { ru: "Статус: отключен", en: "Status: disconnected" },
            { ru: "Яркость", en: "Brightness" },
            { ru: "Выводить на светофор", en: "Show on the gantry" },
            { ru: "Не использовать", en: "Off" },
            { ru: "Автоматически (оставшееся время/оставшиеся круги)", en: "Automatic (time to go / laps to go)" },
            { ru: "Оставшееся время заезда", en: "Time to go" },
            { ru: "Оставшееся количество кругов", en: "Laps to go" },
            { ru: "Гасить табло без данных", en: "Blank the panel without data" },
            { ru: "Жёлтый по флагу хронометража", en: "Yellow follows the timing flag" },
            { ru: "Вывод текста и бегущей строки", en: "Text and moving text" },
            { ru: "Статический текст", en: "Static text" },
            { ru: "Бегущая строка", en: "Moving text" },
            { ru: "Вывести", en: "Show" },
            { ru: "Вывод времени и кругов (ручной режим)", en: "Time and laps by hand" },
            { ru: "Выводить круги", en: "Show laps" },
            { ru: "Выводить время", en: "Show time" },
            { ru: "Обратный отсчет", en: "Countdown" },
            { ru: "Старт", en: "Start" },
            { ru: "Стоп", en: "Stop" },
            { ru: "Текущее время дня", en: "Time of day" },
            { ru: "Протокол стартов", en: "Race record" },
            { ru: "Предел удержания красных, с", en: "Red hold limit, s" },
            { ru: "Сохранить протокол дня (CSV)", en: "Save the day's record (CSV)" }
        ]
    }

    function test_labels(data) {
        var item = showing(screen, data.ru)
        verify(item, "no item shows " + data.ru)
        verify(testHelper.useLanguage("en"))
        compare(item.text, data.en)
        testHelper.useLanguage("ru")
        compare(item.text, data.ru)
    }

    // Texts with figures in them, in both languages.
    function test_statusLines() {
        recordedAppSocket.setLumetraState({ connected: true, ipAddress: "10.0.0.2", otherAddress: "10.0.0.3" })
        var status = control("peerStatus")
        compare(status.text, "Статус: подключен (10.0.0.2); другой: 10.0.0.3")
        testHelper.useLanguage("en")
        compare(status.text, "Status: connected (10.0.0.2); another: 10.0.0.3")
        orbitsSource.setHeartbeatAge(12)
        compare(control("orbitsStatus").text, "disconnected, no data for 12 s")
    }

    // The track's panel says what it always said, whatever the operator reads.
    function test_panelTextsStay() {
        testHelper.useLanguage("en")
        control("printLastLapPhrase").checked = true
        control("orbitsShowRemainingLaps").checked = true
        orbitsSource.publish(runData(1, "00:04:00", "00:01:00", "GREEN ", "LAPS"))
        compare(overlay.simpleText.text, "LAST LAP")
        orbitsSource.publish(runData(0, "00:00:00", "00:01:00", "FINISH", "LAPS"))
        compare(overlay.simpleText.text, "FINISH")
    }
}
