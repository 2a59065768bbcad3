#pragma once
// `brivel-appserver init-demo DIR`: a demo database DIR/brivel.db (two companies with logos,
// users of types "C", "D" and "A" with their grants, GN_WEBSE rows of type "G" pointing at the
// document-service stand-in, 5,000 interface-log rows over several months including failed
// transfers, a few notes), the stand-in's folder DIR/documents (index.tsv and one small PDF per
// document a log row names), DIR/demo-profile.ini (mode 0600) with the host's start-up values
// for the demo user, and DIR/demo-users.txt (mode 0600) with every user's random password.

#include <QString>

namespace brivel::appserver {

class DemoData final {
 public:
  static constexpr int kLogRows = 5000;
  // `databaseUrl` empty: DIR/brivel.db; otherwise that database (PostgreSQL too), which must hold
  // no company yet, with its key in DIR/brivel.key. Throws rtl::Exception when DIR already holds a
  // database, the database is not empty, or something cannot be written.
  static void Write(const QString& dir, const QString& server, const QString& docsimUrl,
                    const QString& databaseUrl = QString());
  // A small valid one-page PDF showing the given lines.
  static QByteArray SmallPdf(const QStringList& lines);
  // A 24-bit bitmap of one colour with a band, the company logo.
  static QByteArray Logo(quint32 rgb, int width, int height);
};

}  // namespace brivel::appserver
