// The yardstick for start-up, memory and idle figures: a bare Qt Widgets program that
// shows one 275 x 435 frameless window and nothing else.
#include <QApplication>
#include <QWidget>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QWidget window(nullptr, Qt::FramelessWindowHint);
    window.resize(275, 435);
    window.show();
    return app.exec();
}
