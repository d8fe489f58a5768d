#pragma once

// A widget controller of a test's own over a fake 1440 × 900 screen, a manual clock, a tray that
// comes and goes as the test says and a recorder that tells what the test gives it.

#include "../SorvelProtoShell/ShellFixture.h"
#include "Services/AgentLiveConsent.h"
#include "Recording/RecordingState.h"
#include "Widget/WidgetController.h"
#include "Widget/WidgetLayout.h"

#include <QCoreApplication>
#include <gtest/gtest.h>
#include <memory>

namespace sorvel::test {

class WidgetTest : public ShellTest {
protected:
    WidgetTest() { proto::AgentHooks::shared().markSeen = [this] { ++seen; }; }
    ~WidgetTest() override { proto::AgentHooks::shared() = {}; }

    proto::WidgetController::Services services() {
        proto::WidgetController::Services made;
        made.screens.all = [this] { return QList<proto::WidgetScreen>{screen}; };
        made.screens.main = [this] { return std::optional<proto::WidgetScreen>(screen); };
        made.screens.pointer = [this] { return pointer; };
        made.clock = manual.clock();
        made.recordedSeconds = [this](const QDateTime&) { return recorded; };
        made.sessionID = [this] { return session; };
        made.sessionFolder = [] { return std::optional<QString>(); };
        made.trayAvailable = [this] { return tray; };
        made.demo = [this] { return demo; };
        return made;
    }
    proto::WidgetController& controller() {
        if (!m_controller)
            m_controller = std::make_unique<proto::WidgetController>(layout, recording, services(), nullptr);
        return *m_controller;
    }
    // The manual clock moves on and the waits it ends resume (their resumption is queued).
    void pass(std::chrono::milliseconds by) {
        manual.advance(by);
        for (int round = 0; round < 3; ++round)
            QCoreApplication::processEvents();
    }
    // A later launch: a new controller over the same stored defaults.
    proto::WidgetController& relaunch() {
        m_controller.reset();
        return controller();
    }

    proto::WidgetScreen screen{QRectF(0, 0, 1440, 900), QRectF(0, 0, 1440, 900)};
    QPointF pointer{0, 0};
    bool tray = true;
    bool demo = false;
    std::optional<int> recorded;
    std::optional<QString> session;
    int seen = 0;
    proto::WidgetLayout layout{nullptr};
    proto::RecordingState recording{false};

private:
    std::unique_ptr<proto::WidgetController> m_controller;
};

} // namespace sorvel::test
