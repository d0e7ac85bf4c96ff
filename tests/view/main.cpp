#include <gtest/gtest.h>

#include <QApplication>

#include "tests/support/Fakes.h"

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    // The player's own folders, in a scratch folder: the tests neither read nor write the real
    // ones.
    ScratchHome home;
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
