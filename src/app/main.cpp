#include <QApplication>
#include <QTextStream>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QTextStream(stdout) << "co2monitor " << CO2_VERSION_MAJOR << "." << CO2_VERSION_MINOR << "\n";
    return 0;
}
