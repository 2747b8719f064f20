// whenModal: answers the next modal box of a window test once it is up
// (QMessageBox::question and QInputDialog::exec block the test's thread).
//
// Main thread of a QApplication.
#pragma once

#include <QApplication>
#include <QTimer>
#include <QWidget>
#include <functional>

namespace vellora::testing {

inline void whenModal(std::function<void(QWidget*)> answer) {
    auto* poll = new QTimer(qApp);
    poll->setInterval(10);
    QObject::connect(poll, &QTimer::timeout, poll, [poll, answer = std::move(answer)] {
        if (QWidget* box = QApplication::activeModalWidget()) {
            poll->stop();
            poll->deleteLater();
            answer(box);
        }
    });
    poll->start();
}

}  // namespace vellora::testing
