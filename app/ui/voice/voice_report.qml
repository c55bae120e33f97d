pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import Ondrel

// The take tool's report panel: its cards in one list that scrolls by itself (key "take-report").
// The take tool hands it its actions and puts it in the 360-pixel column beside the editor; for
// the narrow layout the tool lists the same cards itself (a ReportPanelModel and ReportCard).
ListView {
    id: list
    // The take tool's actions (TakeActions).
    property TakeActions actions: null
    readonly property ReportPanelModel cards: cardsModel

    objectName: "take-report"
    implicitWidth: 360
    clip: true
    spacing: 0
    boundsBehavior: Flickable.StopAtBounds
    reuseItems: false

    Texts { id: texts }

    model: ReportPanelModel {
        id: cardsModel
        actions: list.actions
        french: texts.french
    }
    delegate: ReportCard {
        width: list.width
        panel: cardsModel
    }
    ScrollBar.vertical: ScrollBar {}
}
