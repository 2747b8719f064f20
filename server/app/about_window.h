// AboutWindow: "关于服务器", modal: the program's icon, its version, the
// buttons "帮助" (an information box titled "提示"), "关闭" and "捐赠"
// (which does nothing).
//
// Main thread.
#pragma once

#include <QDialog>
#include <QMessageBox>

namespace vellora::server {

class AboutWindow : public QDialog {
    Q_OBJECT
  public:
    explicit AboutWindow(QWidget* parent);

    // Where to read more: shown by "帮助".
    static QString helpText();

  private:
    void showHelp();
};

}  // namespace vellora::server
