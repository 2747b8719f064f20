// JoinPanel: the part of the page "在线" that tells guests how to join: the
// web page's address with its QR code for a phone's camera, and a button
// that copies the operator's page (key included) for whoever runs the
// jukebox.
//
// Main thread.
#pragma once

#include <QString>
#include <QWidget>
#include <string>
#include <vector>

class QLabel;
class QPushButton;

namespace vellora::server {

class JoinPanel : public QWidget {
    Q_OBJECT
  public:
    explicit JoinPanel(QWidget* parent);

    // The page's addresses (the first gets the QR code) and the operator's
    // page, or an empty text when there is none.
    void showAddresses(const std::vector<std::string>& pages, const std::string& operatorPage);

  private:
    QLabel* code_;
    QLabel* pages_;
    QPushButton* operator_;
    QString operatorPage_;
};

}  // namespace vellora::server
