#pragma once
// The workout body's rig settings: the user's own setup of a lesson, a preset of the user's
// remembered for the lesson (kept from the rig of the moment, set up again after confirming what
// changes, or detached). The lessons model keeps the link and does the saving and applying; this
// model only says what the own-setup card shows and starts those operations.
#include "app/l10n/strings.hpp"
#include "app/lessons/lessons.hpp"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <optional>
#include <string>

namespace ondrel::app {

class MySetupModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QObject* lessons READ lessonsObject WRITE setLessonsObject NOTIFY changed)
    // The lesson: a LessonItem, or the id of one in the catalogue.
    Q_PROPERTY(QVariant item READ itemValue WRITE setItemValue NOTIFY changed)
    // The item the confirmation opens over and whose language the texts take.
    Q_PROPERTY(QQuickItem* view READ view WRITE setView NOTIFY changed)
    // How many rig setups the lesson names.
    Q_PROPERTY(int setupCount READ setupCount NOTIFY changed)
    // A preset is linked to the lesson, whether or not the book still holds it.
    Q_PROPERTY(bool linked READ linked NOTIFY changed)
    // The linked preset exists.
    Q_PROPERTY(bool kept READ kept NOTIFY changed)
    Q_PROPERTY(QString presetName READ presetName NOTIFY changed)
    // The kept preset's block names joined by " → ".
    Q_PROPERTY(QString blocksLine READ blocksLine NOTIFY changed)
    Q_PROPERTY(QString keepText READ keepText NOTIFY changed)
    // False while the running rig has no block.
    Q_PROPERTY(bool canKeep READ canKeep NOTIFY changed)

  public:
    explicit MySetupModel(QObject* parent = nullptr);

    QObject* lessonsObject() const { return lessons_.data(); }
    void setLessonsObject(QObject* lessons);
    QVariant itemValue() const { return itemValue_; }
    void setItemValue(const QVariant& value);
    QQuickItem* view() const { return view_.data(); }
    void setView(QQuickItem* view);

    std::optional<LessonItem> item() const;
    std::optional<Preset> preset() const;
    int setupCount() const;
    bool linked() const;
    bool kept() const { return preset().has_value(); }
    QString presetName() const;
    QString blocksLine() const;
    QString keepText() const;
    bool canKeep() const;

    // Confirms and applies the kept preset.
    QCoro::Task<> setUpMine();
    Q_INVOKABLE void applyPressed();
    Q_INVOKABLE void keepPressed();
    Q_INVOKABLE void forgetPressed();

  signals:
    void changed();

  private:
    S _texts() const;

    QPointer<Lessons> lessons_;
    QVariant itemValue_;
    QPointer<QQuickItem> view_;
    QMetaObject::Connection lessonsConnection_;
    QMetaObject::Connection rigConnection_;
};

}  // namespace ondrel::app
