// Runs GoogleTest inside a QCoreApplication: for what must work without a
// display or any widget, as the headless service does.
#include <gmock/gmock.h>

#include <QCoreApplication>

int main(int argc, char** argv)
{
    ::testing::InitGoogleMock(&argc, argv);
    QCoreApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
