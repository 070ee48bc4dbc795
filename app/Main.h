// The main window: the three tests of the harness, one group box each.
#pragma once

#include "app/Program.h"

#include <QWidget>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

class HandOver;
class QGroupBox;
class QLabel;
class QListWidget;
class QPushButton;
class QCloseEvent;

// The counter text after one more completed run: a 32-bit signed count in
// decimal. It stays at 2147483647 rather than wrap to a negative count.
// Throws Failure for a text that is no such count.
QString nextCount(const QString& count);

class TForm1 : public QWidget {
    Q_OBJECT

public:
    // How the program ends after the user closes a worker's "Application
    // Error" box, or the window while a worker has failed; the code is 1. It
    // must not destroy the window or the locks. It may be called on a
    // worker's thread when the window is gone.
    using EndProgram = std::function<void(int exitCode)>;

    explicit TForm1(EndProgram endProgram = endProgramNow, QWidget* parent = nullptr);
    ~TForm1() override;

    QGroupBox* GroupBox2;
    QLabel* Label12;
    QPushButton* btnTestAll;

    QGroupBox* GroupBox1;
    QLabel* Label7;
    QLabel* Label1;
    QLabel* Label2;
    QLabel* Label3;
    QLabel* Label4;
    QLabel* Label5;
    QLabel* Label6;
    QLabel* Label8;
    QLabel* Label9;
    QLabel* Label10;
    QLabel* Label11;
    QLabel* lbl0;
    QLabel* lbl1;
    QLabel* lbl2;
    QLabel* lbl3;
    QLabel* lbl4;
    QLabel* lbl5;
    QLabel* lbl6;
    QLabel* lbl7;
    QLabel* lbl8;
    QLabel* lbl9;
    QPushButton* btnMulti;
    QPushButton* btnStop;

    QGroupBox* GroupBox3;
    QListWidget* lstFuncTest;
    QLabel* lblDescribeTest;
    QPushButton* btnIndividualTest;
    QPushButton* btnPlay;

    void FormCreate();
    void btnTestAllClick();
    void btnMultiClick();
    void btnStopClick();
    void btnIndividualTestClick();
    void btnPlayClick();
    void lstFuncTestClick();

    // lbl0 to lbl9, in order.
    std::array<QLabel*, 10> counterLabels() const;

protected:
    // With a worker failed, closing the window ends the program with code 1.
    void closeEvent(QCloseEvent* event) override;

private:
    void startCounterWorker(QLabel* counter);
    void showApplicationError(const QString& text);

    EndProgram endProgram_;
    int failureBoxes_ = 0; // shown so far, for their places
    // Shared with the workers, which may outlive the window.
    std::shared_ptr<HandOver> handOver_;
    // Set by a failing worker before its box is handed over, so that a close
    // that comes first still ends with code 1.
    std::shared_ptr<std::atomic<bool>> workerFailed_;
};
