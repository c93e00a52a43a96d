#pragma once
// Shows the busy mouse cursor over the whole program while an object of this
// class lives: around long work that runs on the user-interface thread. Does
// nothing in a program without a graphical interface.

#include <QCursor>
#include <QGuiApplication>

class BusyCursor {
public:
    BusyCursor()
        : m_shown(qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr) {
        if (m_shown)
            QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    }
    ~BusyCursor() {
        if (m_shown)
            QGuiApplication::restoreOverrideCursor();
    }
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;

private:
    bool m_shown;
};
