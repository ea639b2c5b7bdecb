// "Details for Condor job": the universe, whether the whole analysis runs, the Condor log files,
// stdout, and the requirements expression of a cluster job.
#pragma once

#include <QDialog>
#include <QString>

class QCheckBox;
class QComboBox;
class QPlainTextEdit;

namespace vdn {

class TfrmBatchSpecs : public QDialog {
  Q_OBJECT

 public:
  explicit TfrmBatchSpecs(QWidget* parent = nullptr);

  bool RunAnalysis() const;
  void setRunAnalysis(bool on);
  bool UseLogFile() const;
  void setUseLogFile(bool on);
  bool LogStdOut() const;
  void setLogStdOut(bool on);
  // The drop-down's text in lower case.
  QString Universe() const;
  // Enables the analysis box exactly when true, and checks it to the same value.
  void setSimIsMultiDimensional(bool multi);
  bool SimIsMultiDimensional() const { return FIsMultiDim; }
  // The memo's lines, each followed by CR LF.
  QString Requirements() const;
  void setRequirements(const QString& text);

  QComboBox* universeBox() const { return cbUniverse; }
  QCheckBox* analysisBox() const { return cbxRunAnalysis; }
  QCheckBox* logFilesBox() const { return CheckBox2; }
  QCheckBox* stdOutBox() const { return cbxStdOut; }
  QPlainTextEdit* requirementsMemo() const { return memoRequire; }
  static constexpr int helpContext = 12544;

 private:
  bool FIsMultiDim = false;
  QComboBox* cbUniverse;
  QCheckBox* cbxRunAnalysis;
  QCheckBox* CheckBox2;
  QCheckBox* cbxStdOut;
  QPlainTextEdit* memoRequire;
};

}  // namespace vdn
