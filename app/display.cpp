#include "display.hpp"

#include <QApplication>
#include <QByteArray>
#include <QList>
#include <QtGlobal>
#include <cstdio>
#include <cstdlib>

namespace quorvane {

namespace {

// Messages the toolkit gives while it starts; shown only when the start succeeds, so that a
// missing display yields our one line and nothing else.
struct HeldMessage {
    QtMsgType type;
    QByteArray category;
    QString text;
};

QList<HeldMessage>& held_messages() {
    static QList<HeldMessage> messages;
    return messages;
}

void hold_or_fail(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (type == QtFatalMsg) {
        std::fprintf(stderr, "%s\n", qPrintable(no_display_message()));
        std::_Exit(1);
    }
    held_messages().append({type, QByteArray(context.category), text});
}

}  // namespace

QString no_display_message() {
    return "quorvane: no display to show the window on; convert from the command line with "
           "quorvane-cli (see quorvane-cli --help), or start the window under a virtual display "
           "with xvfb-run quorvane";
}

std::optional<QString> missing_display() {
#if defined(__linux__) || defined(__FreeBSD__) || defined(__OpenBSD__) || defined(__NetBSD__)
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") &&
        qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        return no_display_message();
    }
#endif
    return std::nullopt;
}

std::unique_ptr<QApplication> start_toolkit(int& argc, char** argv) {
    // The start runs before any other thread exists, so the held messages need no lock.
    const QtMessageHandler previous = qInstallMessageHandler(hold_or_fail);
    auto application = std::make_unique<QApplication>(argc, argv);
    qInstallMessageHandler(previous);
    for (const HeldMessage& message : held_messages()) {
        const QMessageLogContext context(nullptr, 0, nullptr, message.category.constData());
        qt_message_output(message.type, context, message.text);
    }
    held_messages().clear();
    return application;
}

}  // namespace quorvane
