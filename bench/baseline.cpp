// The yardstick for start-up, memory and idle figures: a bare Qt Widgets program that
// shows one 275 x 435 frameless window and nothing else.
//   bench_baseline          the yardstick
//   bench_baseline --text   the same window with one line of text on it: what laying out
//                           and drawing any text costs (Qt fills its font database then)
#include <QApplication>
#include <QLabel>
#include <QWidget>

#include <cstring>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QWidget window(nullptr, Qt::FramelessWindowHint);
    window.resize(275, 435);
    if (argc > 1 && std::strcmp(argv[1], "--text") == 0) (new QLabel(QStringLiteral("新增"), &window))->move(8, 24);
    window.show();
    return app.exec();
}
