#pragma once
// A lit pedal shown in a window over a rig controller: on a fake engine line by default, the
// controller reachable from QML as testRig.
#include "app/engine/clock.hpp"
#include "app/rig/rig_controller.hpp"
#include "app/rig/tests/fake_engine.hpp"
#include "app/ui/lit/lit_painters.hpp"
#include "app/ui/lit/lit_pedal.hpp"
#include "app/ui/tests/lit_fixture.hpp"
#include "app/ui/tests/view_fixture.hpp"

#include <QQmlContext>

#include <cstdlib>
#include <memory>

namespace ondrel::app::testing {

// The pedal's top left in the window.
inline constexpr QPointF pedalAt{60, 60};

class LitViewTest : public ViewTest {
  protected:
    void SetUp() override {
        ViewTest::SetUp();
        rig = std::make_unique<RigController>(transport, clock);
    }
    void TearDown() override {
        ViewTest::TearDown();
        rig.reset();
    }

    // The engine's welcome with these blocks.
    void greet(const std::vector<Json>& blocks) {
        Json state = stateJson(1);
        for (const Json& block : blocks) state["rig"]["blocks"].push_back(block);
        transport.deliver(welcomeLine({}, state));
        transport.deliver(doneLine(1));
    }

    QQuickItem* showPedal(std::int64_t block = 1, QSizeF size = {172, 256}) {
        engine->rootContext()->setContextProperty(QStringLiteral("testRig"), rig.get());
        return show(QStringLiteral(R"(
            Item {
                width: 400; height: 420
                LitPedal {
                    objectName: "pedal"
                    x: %1; y: %2; width: %3; height: %4
                    controller: testRig
                    blockId: %5
                }
            })")
                        .arg(pedalAt.x())
                        .arg(pedalAt.y())
                        .arg(size.width())
                        .arg(size.height())
                        .arg(block)
                        .toUtf8());
    }

    // Every item under the root, in the visual tree, with the name (or every one when empty).
    std::vector<QQuickItem*> itemsNamed(const QString& name) const {
        std::vector<QQuickItem*> found;
        std::vector<QQuickItem*> open{root.get()};
        while (!open.empty()) {
            QQuickItem* item = open.back();
            open.pop_back();
            if (item == nullptr) continue;
            if (name.isEmpty() || item->objectName() == name) found.push_back(item);
            for (QQuickItem* child : item->childItems()) open.push_back(child);
        }
        return found;
    }
    QQuickItem* itemNamed(const QString& name) const {
        const std::vector<QQuickItem*> found = itemsNamed(name);
        return found.empty() ? nullptr : found.front();
    }
    template <class T>
    T* firstUnder(QQuickItem* from) const {
        std::vector<QQuickItem*> open{from};
        while (!open.empty()) {
            QQuickItem* item = open.front();
            open.erase(open.begin());
            if (item == nullptr) continue;
            if (auto* wanted = qobject_cast<T*>(item)) return wanted;
            for (QQuickItem* child : item->childItems()) open.push_back(child);
        }
        return nullptr;
    }

    LitPedalModel* pedalModel() const {
        QQuickItem* item = itemNamed(QStringLiteral("pedal"));
        return item ? item->property("model").value<LitPedalModel*>() : nullptr;
    }
    // The painter of the control at an index (a knob's base layer).
    template <class Painter>
    Painter* painterOf(int control) const {
        QQuickItem* spot = itemNamed(QStringLiteral("lit-control-%1").arg(control));
        return spot ? firstUnder<Painter>(spot) : nullptr;
    }

    static void saveShot(const QImage& image, const char* name) {
        if (const char* out = std::getenv("ONDREL_SHOTS")) image.save(QString::fromLocal8Bit(out) + "/" + name);
    }

    // Set-control requests sent so far.
    std::vector<Json> setControls() const {
        std::vector<Json> out;
        for (const std::string& line : transport.sent) {
            Json json = Json::parse(line);
            if (json["type"] == "set_control") out.push_back(json);
        }
        return out;
    }

    FakeTransport transport;
    VirtualClock clock;
    std::unique_ptr<RigController> rig;
};

}  // namespace ondrel::app::testing
