#pragma once
// A mailbox (display name and address) and the checks that keep addresses from outside (the users
// table) from reaching the SMTP dialogue or the headers in a form that changes them.

#include <QList>
#include <QString>

namespace brivel::mail {

struct MailAddress {
  QString name;     // display name; may be empty
  QString address;  // addr-spec, "local@domain"
};

// True iff `address` is a plain addr-spec: one "@" with text on both sides, printable ASCII or
// UTF-8 letters, and no blank, control character, angle bracket, comma, semicolon or quote.
bool IsValidAddress(const QString& address);

// Splits a stored recipient list on commas and semicolons, trims each piece and drops empty ones.
// Throws EMailError (send stage) naming the first address that is not valid.
QList<MailAddress> ParseAddressList(const QString& list);

}  // namespace brivel::mail
