// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Preset Tesseler developers
// A deliberate data race between two functions of ours, one of them run on the GUI thread by a
// queued call: the thread sanitizer must report it under the project's suppressions. A
// suppression that matched any frame of Qt's event loop would hide it, and with it every race of
// ours in a slot, a timer or a queued call.
#include <QCoreApplication>
#include <QObject>
#include <thread>

namespace tesseler {
namespace {

struct Shared {
    int value = 0;
};

// Not inlined, so that the report names them.
[[gnu::noinline]] void writeOnWorker(Shared& shared) {
    shared.value = 1;
}

[[gnu::noinline]] int readOnGuiThread(const Shared& shared) {
    return shared.value;
}

// The GUI thread's side, reached by name so that the queued call carries nothing of ours.
class GuiSide : public QObject {
    Q_OBJECT
public:
    explicit GuiSide(Shared& shared) : shared_(shared) {}

    Q_INVOKABLE void read() {
        result = readOnGuiThread(shared_);
        QCoreApplication::quit();
    }

    int result = -1;

private:
    Shared& shared_;
};

} // namespace
} // namespace tesseler

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    tesseler::Shared shared;
    tesseler::GuiSide gui{shared};
    std::thread worker{[&] {
        QMetaObject::invokeMethod(&gui, "read", Qt::QueuedConnection);
        // After the call is posted and with no lock: unordered with the read, whenever it runs.
        tesseler::writeOnWorker(shared);
    }};
    const int status = QCoreApplication::exec();
    worker.join();
    return status == 0 && gui.result >= 0 ? 0 : 1;
}

#include "TsanSelfCheck.moc"
