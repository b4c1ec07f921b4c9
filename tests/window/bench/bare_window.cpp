// SPDX-License-Identifier: GPL-3.0-or-later
// A reference for the measuring scripts: a bare toolkit window doing
// comparable work, so the program's figures can be printed beside what the
// toolkit alone costs on the same machine in the same run. It shows a large
// number and a time stamp in two labels; with --rate it changes them that
// many times a second, cycling among --values numbers (0: a new number each
// time). Nothing else: no files, no sockets, no sensor.
//   bare_window [--rate N] [--values K]
#include <QApplication>
#include <QDateTime>
#include <QFont>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    int rate = 0;
    int values = 0;
    const QStringList args = app.arguments();
    for (int i = 1; i + 1 < args.size(); ++i) {
        if (args[i] == "--rate")
            rate = args[i + 1].toInt();
        if (args[i] == "--values")
            values = args[i + 1].toInt();
    }

    QWidget window;
    window.setWindowTitle("bare window");
    auto* value = new QLabel("----");
    QFont big = value->font();
    big.setPixelSize(120);
    value->setFont(big);
    auto* time = new QLabel("--:--:--");
    auto* layout = new QVBoxLayout(&window);
    layout->addWidget(value);
    layout->addWidget(time);
    window.resize(480, 240);
    window.show();

    QTimer tick;
    int n = 0;
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const int shown = values > 0 ? 400 + (n % values) * 37 : 400 + n % 9600;
        ++n;
        value->setText(QString::number(shown));
        time->setText(QDateTime::currentDateTime().toString("HH:mm:ss"));
    });
    if (rate > 0)
        tick.start(1000 / rate);
    return app.exec();
}
