#include <QCoreApplication>

#include <gtest/gtest.h>

// The server and the test clients run on this thread's event loop.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
