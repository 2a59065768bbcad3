#!/usr/bin/env python3
"""A real SMTP server for the mail tests, on aiosmtpd.

It listens on 127.0.0.1 (a free port unless --port is given), prints "READY <port>" on standard
output once it accepts connections, and stops on SIGTERM or when its standard input closes (the
test that started it is gone).

Modes: "plain" (no TLS), "starttls" (STARTTLS required before any mail command), "smtps" (TLS
from the first byte). With --user and --password the server requires AUTH (PLAIN or LOGIN) and
accepts only that pair. Recipients named with --refuse are refused at RCPT.

Every message it accepts is saved in --maildir under a sequence number N:
  N.eml         the bytes as received
  N.body        the decoded text part
  N.att<k>      the decoded bytes of attachment k (1-based)
  N.json        envelope and parsed message: mail_from, rcpt_tos, login, tls, subject, from_name,
                from_address, to, body, attachments [{filename, content_type, file}], defects
The JSON file is written last, so its presence means the message is complete.
"""

import argparse
import asyncio
import email
import email.policy
import json
import os
import signal
import ssl
import sys

from aiosmtpd.smtp import SMTP, AuthResult, LoginPassword


class Mailbox:
    def __init__(self, folder, refused):
        self.folder = folder
        self.refused = {r.lower() for r in refused}
        self.count = 0

    async def handle_RCPT(self, server, session, envelope, address, rcpt_options):
        if address.lower() in self.refused:
            return "550 5.1.1 <%s>: Recipient address rejected" % address
        envelope.rcpt_tos.append(address)
        return "250 OK"

    async def handle_DATA(self, server, session, envelope):
        self.count += 1
        self.save(str(self.count), envelope, session)
        return "250 OK queued as %d" % self.count

    def save(self, name, envelope, session):
        data = envelope.original_content or envelope.content
        base = os.path.join(self.folder, name)
        with open(base + ".eml", "wb") as f:
            f.write(data)
        record = {
            "mail_from": envelope.mail_from,
            "rcpt_tos": list(envelope.rcpt_tos),
            "login": getattr(session, "brivel_login", None),
            "tls": session.ssl is not None,
        }
        record.update(parse(data, base))
        with open(base + ".json.tmp", "w", encoding="utf-8") as f:
            json.dump(record, f, ensure_ascii=False, indent=1)
        os.replace(base + ".json.tmp", base + ".json")


def parse(data, base):
    msg = email.message_from_bytes(data, policy=email.policy.default)
    defects = [type(d).__name__ for d in msg.defects]
    for header in ("subject", "from", "to", "date", "message-id"):
        if msg[header] is not None:
            defects += ["%s:%s" % (header, type(d).__name__) for d in msg[header].defects]
    sender = msg["from"].addresses[0] if msg["from"] is not None and msg["from"].addresses else None
    body_part = msg.get_body(preferencelist=("plain",))
    body = b""
    if body_part is not None:
        body = body_part.get_payload(decode=True) or b""
        defects += [type(d).__name__ for d in body_part.defects]
    with open(base + ".body", "wb") as f:
        f.write(body)
    attachments = []
    for k, part in enumerate(msg.iter_attachments(), start=1):
        defects += [type(d).__name__ for d in part.defects]
        path = "%s.att%d" % (base, k)
        with open(path, "wb") as f:
            f.write(part.get_payload(decode=True) or b"")
        attachments.append({
            "filename": part.get_filename(),
            "content_type": part.get_content_type(),
            "file": os.path.basename(path),
        })
    charset = body_part.get_content_charset() if body_part is not None else None
    return {
        "subject": str(msg["subject"]) if msg["subject"] is not None else None,
        "from_name": sender.display_name if sender else None,
        "from_address": sender.addr_spec if sender else None,
        "to": [a.addr_spec for a in msg["to"].addresses] if msg["to"] is not None else [],
        "has_date": msg["date"] is not None,
        "has_message_id": msg["message-id"] is not None,
        "body": body.decode(charset or "ascii", errors="replace"),
        "attachments": attachments,
        "defects": defects,
    }


class TestSMTP(SMTP):
    """aiosmtpd knows TLS only from STARTTLS; with TLS from the first byte the session is marked here."""

    def __init__(self, handler, implicit_tls=False, **options):
        super().__init__(handler, **options)
        self._implicit_tls = implicit_tls

    def connection_made(self, transport):
        super().connection_made(transport)
        if self._implicit_tls and transport.get_extra_info("ssl_object") is not None:
            self.session.ssl = {"ssl_object": transport.get_extra_info("ssl_object")}


def make_authenticator(user, password):
    def authenticate(server, session, envelope, mechanism, auth_data):
        if (isinstance(auth_data, LoginPassword)
                and auth_data.login.decode() == user and auth_data.password.decode() == password):
            session.brivel_login = user
            return AuthResult(success=True)
        return AuthResult(success=False, handled=False)
    return authenticate


def tls_context(args):
    if not args.cert or not args.key:
        sys.exit("smtp_server: --cert and --key are needed for mode %s" % args.mode)
    context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
    context.load_cert_chain(args.cert, args.key)
    return context


async def serve(args):
    os.makedirs(args.maildir, exist_ok=True)
    mailbox = Mailbox(args.maildir, args.refuse)
    context = tls_context(args) if args.mode != "plain" else None
    options = {"hostname": "smtp.prueba.local", "decode_data": False}
    if args.user is not None:
        options.update(authenticator=make_authenticator(args.user, args.password or ""),
                       auth_required=True, auth_require_tls=args.mode == "starttls")
    if args.mode == "starttls":
        options.update(tls_context=context, require_starttls=True)

    loop = asyncio.get_running_loop()
    server = await loop.create_server(lambda: TestSMTP(mailbox, args.mode == "smtps", **options), "127.0.0.1", args.port,
                                      ssl=context if args.mode == "smtps" else None)
    stopped = asyncio.Event()
    loop.add_signal_handler(signal.SIGTERM, stopped.set)
    loop.add_signal_handler(signal.SIGINT, stopped.set)

    def on_stdin():
        if not os.read(sys.stdin.fileno(), 4096):
            loop.remove_reader(sys.stdin.fileno())
            stopped.set()
    try:
        loop.add_reader(sys.stdin.fileno(), on_stdin)
    except (OSError, ValueError):
        pass  # standard input is not a pipe: SIGTERM alone stops the server

    port = server.sockets[0].getsockname()[1]
    print("READY %d" % port, flush=True)
    await stopped.wait()
    server.close()
    await server.wait_closed()


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--mode", choices=("plain", "starttls", "smtps"), default="plain")
    parser.add_argument("--port", type=int, default=0)
    parser.add_argument("--maildir", required=True)
    parser.add_argument("--cert")
    parser.add_argument("--key")
    parser.add_argument("--user")
    parser.add_argument("--password")
    parser.add_argument("--refuse", action="append", default=[])
    asyncio.run(serve(parser.parse_args()))


if __name__ == "__main__":
    main()
