<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="ru">
<context>
    <name>GantryConfirmation</name>
    <message>
        <source>без подтверждения</source>
        <translation>not confirmed</translation>
    </message>
    <message>
        <source>Табло подтверждает</source>
        <translation>Gantry confirms</translation>
    </message>
    <message>
        <source>табло молчит %1 с</source>
        <translation>gantry silent %1 s</translation>
    </message>
    <message>
        <source>передатчик панели не работает</source>
        <translation>panel sender not running</translation>
    </message>
    <message>
        <source>передатчик панели не принял кадр</source>
        <translation>panel sender did not take the frame</translation>
    </message>
    <message>
        <source>1 красный</source>
        <translation>1 red</translation>
    </message>
    <message>
        <source>%1 красных</source>
        <translation>%1 reds</translation>
    </message>
    <message>
        <source>табло: проверка ламп, здесь %1</source>
        <translation>gantry: lamp test, here %1</translation>
    </message>
    <message>
        <source>табло: %1, здесь %2</source>
        <translation>gantry: %1, here %2</translation>
    </message>
    <message>
        <source>табло: другие красные</source>
        <translation>gantry: other reds</translation>
    </message>
    <message>
        <source>табло: жёлтый мигает, здесь нет</source>
        <translation>gantry: yellow blinking, here not</translation>
    </message>
    <message>
        <source>табло: жёлтый не горит, здесь мигает</source>
        <translation>gantry: yellow off, here blinking</translation>
    </message>
    <message>
        <source>текст</source>
        <translation>text</translation>
    </message>
    <message>
        <source>«%1»</source>
        <translation>“%1”</translation>
    </message>
    <message>
        <source>бегущая строка</source>
        <translation>moving text</translation>
    </message>
    <message>
        <source>без текста</source>
        <translation>no text</translation>
    </message>
    <message>
        <source>табло: другой текст</source>
        <translation>gantry: other text</translation>
    </message>
    <message>
        <source>табло: яркость %1, здесь %2</source>
        <translation>gantry: brightness %1, here %2</translation>
    </message>
</context>
<context>
    <name>LightsBox</name>
    <message>
        <source>Светофор</source>
        <translation>Start lights</translation>
    </message>
    <message>
        <source>Статус: порт %1 занят</source>
        <translation>Status: port %1 in use</translation>
    </message>
    <message>
        <source>Статус: отключен</source>
        <translation>Status: disconnected</translation>
    </message>
    <message>
        <source>Статус: подключен (%1); другой: %2</source>
        <translation>Status: connected (%1); another: %2</translation>
    </message>
    <message>
        <source>Статус: подключен: %1</source>
        <translation>Status: connected: %1</translation>
    </message>
    <message>
        <source>Яркость</source>
        <translation>Brightness</translation>
    </message>
    <message>
        <source>, без ключа</source>
        <translation>, no key</translation>
    </message>
    <message>
        <source>, роль: табло</source>
        <translation>, role: panel</translation>
    </message>
    <message>
        <source>, роль: старт</source>
        <translation>, role: gantry</translation>
    </message>
    <message>
        <source>ключ не совпадает</source>
        <translation>the key does not match</translation>
    </message>
    <message>
        <source>светофор с ключом, здесь ключа нет</source>
        <translation>the start lights have a key, this program has none</translation>
    </message>
    <message>
        <source>светофор без ключа, здесь ключ есть</source>
        <translation>the start lights have no key, this program has one</translation>
    </message>
    <message>
        <source>ключ неверный</source>
        <translation>the key is malformed</translation>
    </message>
    <message>
        <source>Статус: отключен (%1 слышен %2 с назад)</source>
        <translation>Status: disconnected (%1 last heard %2 s ago)</translation>
    </message>
</context>
<context>
    <name>ManualOutputBox</name>
    <message>
        <source>Вывод времени и кругов (ручной режим)</source>
        <translation>Time and laps by hand</translation>
    </message>
    <message>
        <source>Выводить круги</source>
        <translation>Show laps</translation>
    </message>
    <message>
        <source>Выводить время</source>
        <translation>Show time</translation>
    </message>
    <message>
        <source>Обратный отсчет</source>
        <translation>Countdown</translation>
    </message>
    <message>
        <source>Старт</source>
        <translation>Start</translation>
    </message>
    <message>
        <source>Стоп</source>
        <translation>Stop</translation>
    </message>
    <message>
        <source>Текущее время дня</source>
        <translation>Time of day</translation>
    </message>
</context>
<context>
    <name>OperatorApplication</name>
    <message>
        <source>Программа оператора уже запущена: %1. Вторая не запускается.</source>
        <translation>An operator program is already running: %1. This second one does not start.</translation>
    </message>
    <message>
        <source>Порт связи %1 занят: возможно, уже запущена другая программа оператора. Эта не запускается.</source>
        <translation>The link's port %1 is taken: perhaps another operator program is running. This one does not start.</translation>
    </message>
</context>
<context>
    <name>OperatorButton</name>
    <message>
        <source>СБРОС</source>
        <translation>RESET</translation>
    </message>
    <message>
        <source>СИГНАЛ</source>
        <translation>SIGNAL</translation>
    </message>
    <message>
        <source>СТАРТ С МЕСТА</source>
        <translation>STANDING START</translation>
    </message>
    <message>
        <source>СТАРТ С ХОДА</source>
        <translation>ROLLING START</translation>
    </message>
</context>
<context>
    <name>OrbitsSource</name>
    <message>
        <source>узел не найден</source>
        <translation>host not found</translation>
    </message>
    <message>
        <source>соединение отклонено</source>
        <translation>connection refused</translation>
    </message>
    <message>
        <source>нет ответа</source>
        <translation>no answer</translation>
    </message>
    <message>
        <source>соединение потеряно</source>
        <translation>connection lost</translation>
    </message>
    <message>
        <source>неверный адрес</source>
        <translation>invalid address</translation>
    </message>
</context>
<context>
    <name>PhoneBox</name>
    <message>
        <source>Телефоны</source>
        <translation>Phones</translation>
    </message>
    <message>
        <source>Пульт с телефона</source>
        <translation>Phone remote</translation>
    </message>
    <message>
        <source>Порт</source>
        <translation>Port</translation>
    </message>
    <message>
        <source>Выключен</source>
        <translation>Off</translation>
    </message>
    <message>
        <source>Адрес: %1</source>
        <translation>Address: %1</translation>
    </message>
    <message>
        <source>Отключить телефоны</source>
        <translation>Disconnect phones</translation>
    </message>
</context>
<context>
    <name>PhonePage</name>
    <message>
        <source>пульт</source>
        <translation>remote</translation>
    </message>
    <message>
        <source>Нет связи с программой оператора</source>
        <translation>No link to the operator program</translation>
    </message>
    <message>
        <source>СБРОС</source>
        <translation>RESET</translation>
    </message>
    <message>
        <source>СИГНАЛ</source>
        <translation>SIGNAL</translation>
    </message>
    <message>
        <source>СТАРТ С&amp;nbsp;МЕСТА</source>
        <translation>STANDING START</translation>
    </message>
    <message>
        <source>СТАРТ С&amp;nbsp;ХОДА</source>
        <translation>ROLLING START</translation>
    </message>
    <message>
        <source>Хронометраж</source>
        <translation>Timing</translation>
    </message>
    <message>
        <source>Табло</source>
        <translation>Panel</translation>
    </message>
    <message>
        <source>Последние старты</source>
        <translation>Last starts</translation>
    </message>
    <message>
        <source>Журнал дня (CSV)</source>
        <translation>The day&apos;s record (CSV)</translation>
    </message>
    <message>
        <source>есть</source>
        <translation>yes</translation>
    </message>
    <message>
        <source>нет</source>
        <translation>no</translation>
    </message>
    <message>
        <source>на связи</source>
        <translation>connected</translation>
    </message>
    <message>
        <source>нет связи</source>
        <translation>disconnected</translation>
    </message>
    <message>
        <source>с хода</source>
        <translation>rolling</translation>
    </message>
    <message>
        <source>с места</source>
        <translation>standing</translation>
    </message>
    <message>
        <source>с</source>
        <translation>s</translation>
    </message>
    <message>
        <source>Телефон отключён: покажите QR-код с панели ещё раз</source>
        <translation>Phone disconnected: scan the QR code on the panel again</translation>
    </message>
    <message>
        <source>Не принято</source>
        <translation>Not accepted</translation>
    </message>
    <message>
        <source>не принято: нет связи</source>
        <translation>not taken: no link</translation>
    </message>
    <message>
        <source>принято</source>
        <translation>taken</translation>
    </message>
    <message>
        <source>держите</source>
        <extracomment>Under a start&apos;s label: it acts only when held</extracomment>
        <translation>hold</translation>
    </message>
    <message>
        <source>Светофор не подключен: старт только на этом экране</source>
        <translation>Start lights not connected: the start shows on this screen only</translation>
    </message>
    <message>
        <source>ru</source>
        <extracomment>The page&apos;s language, as HTML&apos;s lang names it</extracomment>
        <translation>en</translation>
    </message>
    <message>
        <source>Пульт стартовых огней</source>
        <translation>Start lights remote</translation>
    </message>
    <message>
        <source>Этот телефон не сопряжён с программой оператора.</source>
        <translation>This phone is not paired with the operator program.</translation>
    </message>
    <message>
        <source>На компьютере оператора включите «Телефоны» на панели.</source>
        <translation>On the operator computer, turn on &quot;Phones&quot; in the panel.</translation>
    </message>
    <message>
        <source>Наведите камеру телефона на QR-код с панели и откройте адрес.</source>
        <translation>Point the phone&apos;s camera at the QR code on the panel and open the address.</translation>
    </message>
    <message>
        <source>Код действует один раз; сопряжение — на сутки.</source>
        <translation>The code works once; pairing lasts 24 hours.</translation>
    </message>
</context>
<context>
    <name>PhoneRemote</name>
    <message>
        <source>Порт %1 занят</source>
        <translation>Port %1 in use</translation>
    </message>
    <message>
        <source>телефон %1</source>
        <translation>phone %1</translation>
    </message>
</context>
<context>
    <name>PhoneServer</name>
    <message>
        <source>Слишком много подключений</source>
        <translation type="vanished">Too many connections</translation>
    </message>
    <message>
        <source>Слишком много заголовков</source>
        <translation>Too many headers</translation>
    </message>
    <message>
        <source>Откройте адрес с панели оператора прямо на телефоне.</source>
        <translation>Open the address from the operator&apos;s panel on the phone itself.</translation>
    </message>
    <message>
        <source>Код не подошёл или уже использован. Покажите QR-код с панели оператора ещё раз.</source>
        <translation>The code is wrong or used. Show the QR code on the operator&apos;s panel again.</translation>
    </message>
    <message>
        <source>Слишком много неверных кодов. Попробуйте позже.</source>
        <translation>Too many wrong codes. Try again later.</translation>
    </message>
    <message>
        <source>Телефон не сопряжён</source>
        <translation>Phone not paired</translation>
    </message>
    <message>
        <source>Запрос не со страницы пульта</source>
        <translation>Request not from the remote page</translation>
    </message>
    <message>
        <source>Слишком часто</source>
        <translation>Too often</translation>
    </message>
</context>
<context>
    <name>RaceRecord</name>
    <message>
        <source>Протокол не записывается: %1. Строки ждут в памяти.</source>
        <translation>The race record is not being written: %1. The rows wait in memory.</translation>
    </message>
    <message>
        <source>Запись протокола возобновлена, записано строк из памяти: %1.</source>
        <translation>The race record is written again: %1 rows from memory written.</translation>
    </message>
    <message>
        <source>Строки протокола потеряны: %1 (всего %2).</source>
        <translation>Race record rows lost: %1 (%2 in all).</translation>
    </message>
    <message>
        <source>Файл протокола непригоден (%1): он переименован в %2, начат новый.</source>
        <translation>The race record file was not usable (%1): it was renamed to %2 and a new one started.</translation>
    </message>
    <message>
        <source>Папка протокола была удалена: протокол записан заново из открытого файла.</source>
        <translation>The race record&apos;s folder was deleted: the record was written anew from the open file.</translation>
    </message>
    <message>
        <source>Папка протокола была удалена: начат новый протокол.</source>
        <translation>The race record&apos;s folder was deleted: a new record was started.</translation>
    </message>
    <message>
        <source>Протокол дня %1 достиг предела: дальнейшие строки дня не записываются, их число отмечено.</source>
        <translation>The race record of %1 reached its limit: the day&apos;s further rows are not written, their number is marked.</translation>
    </message>
    <message>
        <source>Протокол дня не сохранён: %1</source>
        <translation>The day&apos;s record was not saved: %1</translation>
    </message>
    <message>
        <source>Сохранено не всё: в файле %1 строк и %2 стартов, на панели стартов %3: %4</source>
        <translation>Not all saved: the file has %1 rows and %2 starts, the panel lists %3 starts: %4</translation>
    </message>
    <message>
        <source>Сохранено строк: %1 в %2</source>
        <translation>Saved %1 rows to %2</translation>
    </message>
</context>
<context>
    <name>RecordBox</name>
    <message>
        <source>Протокол стартов</source>
        <translation>Race record</translation>
    </message>
    <message>
        <source>,</source>
        <comment>decimal separator</comment>
        <translation>.</translation>
    </message>
    <message>
        <source>с хода</source>
        <translation>rolling</translation>
    </message>
    <message>
        <source>с места</source>
        <translation>standing</translation>
    </message>
    <message>
        <source>%1 с</source>
        <translation>%1 s</translation>
    </message>
    <message>
        <source>Предел удержания красных, с</source>
        <translation>Red hold limit, s</translation>
    </message>
    <message>
        <source>Сохранить протокол дня (CSV)</source>
        <translation>Save the day&apos;s record (CSV)</translation>
    </message>
    <message>
        <source>Протокол не записывается: %1</source>
        <translation type="vanished">Race record not written: %1</translation>
    </message>
    <message>
        <source>Сохранено: %1</source>
        <translation type="vanished">Saved: %1</translation>
    </message>
    <message>
        <source>Последние старты (время, вид, удержание, флаг, заезд):</source>
        <translation>Last starts (time, kind, hold, flag, race):</translation>
    </message>
    <message>
        <source>Протокол дня сохраняется…</source>
        <translation>Saving the day&apos;s record…</translation>
    </message>
    <message>
        <source>Протокол не записывается: %1. Строк ждут записи в памяти: %2</source>
        <translation>The race record is not being written: %1. Rows waiting in memory: %2</translation>
    </message>
    <message>
        <source>Строк протокола потеряно: %1</source>
        <translation>Race record rows lost: %1</translation>
    </message>
    <message>
        <source>Прочитано</source>
        <translation>Read</translation>
    </message>
</context>
<context>
    <name>SourceBox</name>
    <message>
        <source>Источник данных</source>
        <translation>Timing feed</translation>
    </message>
    <message>
        <source>нет</source>
        <translation>none</translation>
    </message>
    <message>
        <source>отключен, нет данных 99999 с</source>
        <translation>disconnected, no data for 99999 s</translation>
    </message>
    <message>
        <source>Адрес:порт источника</source>
        <translation>Source address:port</translation>
    </message>
    <message>
        <source>неверный адрес</source>
        <translation>invalid address</translation>
    </message>
    <message>
        <source>Подключение к Orbits</source>
        <translation>Orbits connection</translation>
    </message>
    <message>
        <source>подключен</source>
        <translation>connected</translation>
    </message>
    <message>
        <source>отключен</source>
        <translation>disconnected</translation>
    </message>
    <message>
        <source>, нет данных %1 с</source>
        <translation>, no data for %1 s</translation>
    </message>
    <message>
        <source>Время заезда</source>
        <translation>Race time</translation>
    </message>
    <message>
        <source>Оставшееся время</source>
        <translation>Time to go</translation>
    </message>
    <message>
        <source>Осталось кругов</source>
        <translation>Laps to go</translation>
    </message>
    <message>
        <source>Флаг</source>
        <translation>Flag</translation>
    </message>
    <message>
        <source>соединение отклонено</source>
        <translation>connection refused</translation>
    </message>
    <message>
        <source>зелёный</source>
        <translation>green</translation>
    </message>
    <message>
        <source>жёлтый</source>
        <translation>yellow</translation>
    </message>
    <message>
        <source>красный</source>
        <translation>red</translation>
    </message>
    <message>
        <source>финиш</source>
        <translation>finish</translation>
    </message>
</context>
<context>
    <name>StatusNotices</name>
    <message>
        <source>Удержание красных: %1 с</source>
        <translation>Reds held: %1 s</translation>
    </message>
    <message>
        <source>,</source>
        <comment>decimal separator</comment>
        <translation>.</translation>
    </message>
    <message>
        <source>Светофор не подключен: старт только на этом экране</source>
        <translation>Start lights not connected: the start shows on this screen only</translation>
    </message>
    <message>
        <source>старт уже идёт</source>
        <translation>a start is already running</translation>
    </message>
</context>
<context>
    <name>TextOutputBox</name>
    <message>
        <source>Вывод текста и бегущей строки</source>
        <translation>Text and moving text</translation>
    </message>
    <message>
        <source>Статический текст</source>
        <translation>Static text</translation>
    </message>
    <message>
        <source>Введите текст</source>
        <translation>Enter the text</translation>
    </message>
    <message>
        <source>Вывести</source>
        <translation>Show</translation>
    </message>
    <message>
        <source>Текст слишком длинный: на светофоре %1 px</source>
        <translation>Text too long: %1 px on the panel</translation>
    </message>
    <message>
        <source>Бегущая строка</source>
        <translation>Moving text</translation>
    </message>
    <message>
        <source>Введите текст бегущей строки</source>
        <translation>Enter the moving text</translation>
    </message>
    <message>
        <source>Не вставлено: длиннее %1 знаков</source>
        <translation>Not pasted: longer than %1 characters</translation>
    </message>
</context>
<context>
    <name>TimingOutputBox</name>
    <message>
        <source>Выводить на светофор</source>
        <translation>Show on the gantry</translation>
    </message>
    <message>
        <source>Не использовать</source>
        <translation>Off</translation>
    </message>
    <message>
        <source>Автоматически (оставшееся время/оставшиеся круги)</source>
        <translation>Automatic (time to go / laps to go)</translation>
    </message>
    <message>
        <source>Оставшееся время заезда</source>
        <translation>Time to go</translation>
    </message>
    <message>
        <source>Оставшееся количество кругов</source>
        <translation>Laps to go</translation>
    </message>
    <message>
        <source>Время заезда</source>
        <translation>Race time</translation>
    </message>
    <message>
        <source>Гасить табло без данных</source>
        <translation>Blank the panel without data</translation>
    </message>
    <message>
        <source>Жёлтый по флагу хронометража</source>
        <translation>Yellow follows the timing flag</translation>
    </message>
    <message>
        <source>Надпись &quot;LAST LAP&quot;</source>
        <translation>&quot;LAST LAP&quot; on the last lap</translation>
    </message>
    <message>
        <source>Надпись &quot;LAST LAP&quot;, когда остался 1 круг</source>
        <translation>&quot;LAST LAP&quot; when 1 lap is left</translation>
    </message>
</context>
<context>
    <name>main</name>
    <message>
        <source>Светофор</source>
        <translation>Start lights</translation>
    </message>
</context>
</TS>
