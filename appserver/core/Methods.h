#pragma once
// The late-bound methods of the server object. Every argument is by reference: the reply
// carries all of them back. Methods answer 1 for failure with the reason in their error
// argument; anything else is success.

#include <QString>

#include "wire/brivel.pb.h"

namespace brivel::appserver {

class Session;

class Methods final {
 public:
  // Connect, Set_Appserver and ProgramLogin answer before login; nothing else does.
  static bool AllowedBeforeLogin(const QString& method);
  // Throws rtl::EDatabaseError for a method the server does not have.
  static wire::InvokeReply Invoke(Session& session, const wire::InvokeRequest& request);
};

}  // namespace brivel::appserver
