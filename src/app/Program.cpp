/*
 * Registers the native types and singletons the screen may name, and keeps the strip wired to the
 * app link. Registration has to happen once, before any document loads. The two setters pair the
 * strip and the link whichever is set first, then announce the change through objectsChanged.
 */
#include "Program.h"

#include <QQmlEngine>

#include <functional>

#include "OperatorButton.h"
#include "OperatorKeyFilter.h"
#include "RemoteVocabulary.h"
#include "ScoreboardStyle.h"
#include "RefusalLog.h"
#include "ScreenRules.h"

namespace {

// One instance for every engine (the test runner makes one for each document), owned by the
// program, never by an engine.
std::function<QObject *(QQmlEngine *, QJSEngine *)> shared(QObject *instance)
{
    // Every engine that asks gets this same object; marking it C++-owned keeps a destroyed engine
    // from deleting it.
    return [instance](QQmlEngine *, QJSEngine *) {
        QQmlEngine::setObjectOwnership(instance, QQmlEngine::CppOwnership);
        return instance;
    };
}

} // namespace

void Program::registerTypes(Program *program, ScoreboardStyle *style)
{
    const char *uri = "Lumetra";
    const QString published = QStringLiteral("published by the program");
    // Uncreatable, so documents can use these as property and parameter types but only read the
    // instances the program publishes.
    qmlRegisterUncreatableType<LumetraController>(uri, 1, 0, "LumetraController", published);
    qmlRegisterUncreatableMetaObject(ActionOrigin::staticMetaObject, uri, 1, 0, "ActionOrigin",
                                     QStringLiteral("an enumeration"));
    qmlRegisterUncreatableType<PushButtons>(uri, 1, 0, "PushButtons", published);
    qmlRegisterUncreatableType<RaceRecord>(uri, 1, 0, "RaceRecord", published);
    qmlRegisterUncreatableType<LinkFacade>(uri, 1, 0, "LinkFacade", published);
    qmlRegisterUncreatableType<AppLink>(uri, 1, 0, "AppLink", published);
    qmlRegisterUncreatableType<TimingFeed>(uri, 1, 0, "TimingFeed", published);
    qmlRegisterUncreatableType<PhoneRemote>(uri, 1, 0, "PhoneRemote", published);
    qmlRegisterUncreatableType<StripModel>(uri, 1, 0, "StripModel", published);
    qmlRegisterUncreatableType<GantryConfirmation>(uri, 1, 0, "GantryConfirmation", published);
    qmlRegisterUncreatableType<FlagYellow>(uri, 1, 0, "FlagYellow", published);
    qmlRegisterType<RefusalLog>(uri, 1, 0, "RefusalLog");
    qmlRegisterType<OperatorKeyFilter>(uri, 1, 0, "OperatorKeyFilter");
    qmlRegisterSingletonType<Program>(uri, 1, 0, "Program", shared(program));
    // Unlike Program and ScoreboardStyle, these three singletons are built fresh for each engine
    // that asks.
    qmlRegisterSingletonType<OperatorButton>(uri, 1, 0, "OperatorButton", [](QQmlEngine *, QJSEngine *) {
        return new OperatorButton;
    });
    qmlRegisterSingletonType<RemoteVocabulary>(uri, 1, 0, "Vocabulary", [](QQmlEngine *, QJSEngine *) {
        return new RemoteVocabulary;
    });
    qmlRegisterSingletonType<ScreenRules>(uri, 1, 0, "Rules", [](QQmlEngine *, QJSEngine *) {
        return new ScreenRules;
    });
    qmlRegisterSingletonType<ScoreboardStyle>("ScoreboardStyle", 1, 0, "ScoreboardStyle", shared(style));
}

void Program::setAppSocket(AppLink *link)
{
    // The strip is rewired before objectsChanged, so the screen already sees it on the new link; a
    // null link is passed on to it as well.
    if (m_strip)
        m_strip->setLink(link);
    set(m_appSocket, link);
}

void Program::setStrip(StripModel *strip)
{
    // A strip set after the app link takes the link already stored, so either order of the two
    // setters wires them together.
    if (strip)
        strip->setLink(m_appSocket);
    set(m_strip, strip);
}
