// The test program needs one application object for all its tests; the window is rendered
// offscreen unless a platform has been chosen.

#include <gtest/gtest.h>

#include <QApplication>
#include <QSettings>

#include "temp_dir.hpp"

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    // The toolkit's file dialog remembers its last folder in the user's settings; the tests
    // that open it keep those in a folder of their own.
    const quorvane::testing::TempDir settings;
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                       QString::fromStdString(settings.path().string()));
    QApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
