#pragma once
// A tablature excerpt that the engine's synthesized guitar plays on request ("play_guitar", always
// dry) and stops ("stop_guitar"), with why a tab cannot be played; while it sounds, the tab's
// cursor follows the guitar, and when the sound ends the preview is over. Theory steps and song
// sections place it under their text. Everything runs on the UI thread.
#include "app/lessons/lessons.hpp"
#include "app/lessons/tab.hpp"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace ondrel::app {

class RigController;
class TabView;

// Follows the engine's synthesized guitar through one performance of a tab, from the engine's
// acceptance of its "play_guitar" on: where its sound stands in the tab (the guitar meter's tick,
// in clicks) and whether it has ended (the meter says so, or goes, after it was heard playing).
class GuitarFollow {
  public:
    void begin(Tab tab);
    void forget();
    bool following() const { return tab_.has_value(); }
    // Reads the meters the engine sent last.
    bool ended(const RigController& rig);
    double cursor(const RigController& rig) const;

  private:
    std::optional<Tab> tab_;
    bool heard_ = false;
};


class TabPreview : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(TabPreviewModel)
    // The lessons model (a Lessons; any other object counts as none).
    Q_PROPERTY(QObject* lessons READ lessonsObject WRITE setLessonsObject NOTIFY changed)
    // The tab (a std::shared_ptr<const Tab> in a QVariant).
    Q_PROPERTY(QVariant tab READ tabValue WRITE setTabValue NOTIFY changed)
    Q_PROPERTY(QQuickItem* view READ view WRITE setView NOTIFY changed)
    Q_PROPERTY(bool playing READ playing NOTIFY changed)
    Q_PROPERTY(QString problem READ problem NOTIFY changed)
    Q_PROPERTY(QString harmonics READ harmonics NOTIFY changed)

  public:
    explicit TabPreview(QObject* parent = nullptr);
    ~TabPreview() override;

    QObject* lessonsObject() const;
    void setLessonsObject(QObject* lessons);
    void setLessons(Lessons* lessons);
    QVariant tabValue() const;
    void setTabValue(const QVariant& value);
    void setTab(Tab tab);
    QQuickItem* view() const { return view_.data(); }
    void setView(QQuickItem* item);

    bool playing() const { return playing_; }
    QString problem() const { return problem_; }
    QString harmonics() const;

    QCoro::Task<> play();
    void stop();

    Q_INVOKABLE void playPressed();
    Q_INVOKABLE void stopPressed() { stop(); }
    Q_INVOKABLE void bindTab(QQuickItem* tabView);

  signals:
    void changed();

  private:
    // Gives the tab view the guitar's place as its cursor while the guitar follows, none else.
    void showCursor();
    void metersCame();
    void ended();
    // Stops following the sound and shows the cursor again; whether the preview was playing.
    bool leavePlaying();

    QPointer<Lessons> lessons_;
    std::optional<Tab> tab_;
    QPointer<QQuickItem> view_;
    QPointer<TabView> tabView_;
    bool playing_ = false;
    QString problem_;
    GuitarFollow follow_;
    QMetaObject::Connection meters_;
};

}  // namespace ondrel::app
