#pragma once

#include <QDialog>
#include <memory>

namespace Ui {
class CAboutDlg;
}

namespace tesseler {

// The About box: OK, Enter, Escape or the close box close it. GUI thread only.
class CAboutDlg : public QDialog {
    Q_OBJECT
public:
    explicit CAboutDlg(QWidget* parent = nullptr);
    ~CAboutDlg() override;

    // The program's icon could be loaded and is shown.
    bool hasIcon() const;

private:
    std::unique_ptr<Ui::CAboutDlg> ui_;
};

} // namespace tesseler
