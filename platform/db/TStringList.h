#pragma once
// A list of lines with a change notification, the form in which components hold SQL texts.
// Text() joins the lines, each ended by "\n"; SetText splits on "\r\n", "\n" or "\r".

#include <QString>
#include <QStringList>
#include <functional>

class TStringList final {
 public:
  int Count() const { return static_cast<int>(lines_.size()); }
  const QString& operator[](int index) const { return lines_[index]; }
  const QStringList& Lines() const { return lines_; }
  QString Text() const;
  void SetText(const QString& text);
  void Assign(const QStringList& lines);
  void Add(const QString& line);
  void Insert(int index, const QString& line);
  void Delete(int index);
  void Put(int index, const QString& line);
  void Clear();

  // Changes inside a bracket notify once, at the outermost EndUpdate.
  void BeginUpdate() { ++updating_; }
  void EndUpdate();

  std::function<void()> OnChange;

  static QString TextOf(const QStringList& lines);
  static QStringList Split(const QString& text);

 private:
  void Changed();
  QStringList lines_;
  int updating_ = 0;
  bool pending_ = false;
};
