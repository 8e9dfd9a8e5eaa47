#!/usr/bin/python3
"""An SMTP server for the status-mail tests, built on aiosmtpd.

It listens on --host (127.0.0.1 unless told) and --port (0: a free one),
prints "READY <port>" once it accepts connections and, when its standard
input closes, one JSON line per event: a connection, EHLO, STARTTLS, AUTH,
MAIL FROM, RCPT TO and DATA (the content in base64), each with whether TLS
was on; then it stops, so it never outlives the test that started it. The
events wait in memory: the test reads the pipe only then, and a write to a
full pipe would stall the server in the middle of a mail.

--tls starttls offers STARTTLS with --cert and --key; --tls implicit speaks
TLS from the first byte. --refuse ADDRESS answers that recipient with 550.
--password PW accepts AUTH with that password alone (535 for any other).
"""
import argparse
import asyncio
import base64
import json
import ssl
import sys

from aiosmtpd.smtp import SMTP, AuthResult, LoginPassword


EVENTS = []


def emit(event, server, **fields):
    transport = server.transport
    tls = transport is not None and transport.get_extra_info("ssl_object") is not None
    fields.update(event=event, tls=tls)
    EVENTS.append(json.dumps(fields))


class RecordingSMTP(SMTP):
    def connection_made(self, transport):
        first = self._original_transport is None and self.transport is None
        super().connection_made(transport)
        if first:
            emit("connect", self)


class Handler:
    def __init__(self, refused):
        self.refused = refused

    async def handle_EHLO(self, server, session, envelope, hostname, responses):
        emit("ehlo", server, hostname=hostname)
        session.host_name = hostname
        return responses

    def handle_STARTTLS(self, server, session, envelope):
        emit("starttls", server)
        return True

    async def handle_MAIL(self, server, session, envelope, address, options):
        emit("mail", server, address=address)
        envelope.mail_from = address
        envelope.mail_options.extend(options)
        return "250 OK"

    async def handle_RCPT(self, server, session, envelope, address, options):
        refused = address.lower() == self.refused
        emit("rcpt", server, address=address, refused=refused)
        if refused:
            return "550 no such user here"
        envelope.rcpt_tos.append(address)
        return "250 OK"

    async def handle_DATA(self, server, session, envelope):
        emit("data", server, content=base64.b64encode(envelope.original_content or envelope.content).decode("ascii"))
        return "250 Message accepted"


REQUIRED_PASSWORD = None


def authenticator(server, session, envelope, mechanism, auth_data):
    login = ""
    password = ""
    if isinstance(auth_data, LoginPassword):
        login = auth_data.login.decode("utf-8", "replace")
        password = auth_data.password.decode("utf-8", "replace")
    accepted = REQUIRED_PASSWORD is None or password == REQUIRED_PASSWORD
    emit("auth", server, mechanism=mechanism, login=login, password=password, accepted=accepted)
    return AuthResult(success=accepted)


async def serve(args):
    tls_context = None
    if args.tls != "none":
        tls_context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        tls_context.load_cert_chain(args.cert, args.key)
    handler = Handler(args.refuse.lower() if args.refuse else "")
    loop = asyncio.get_running_loop()

    def factory():
        return RecordingSMTP(handler, hostname="sink", data_size_limit=64 * 1024 * 1024,
                             tls_context=tls_context if args.tls == "starttls" else None,
                             authenticator=authenticator, auth_require_tls=False, loop=loop)

    server = await loop.create_server(factory, host=args.host, port=args.port,
                                      ssl=tls_context if args.tls == "implicit" else None,
                                      reuse_address=True)
    port = server.sockets[0].getsockname()[1]
    sys.stdout.write("READY %d\n" % port)
    sys.stdout.flush()
    # Standard input closing (the test is done with the server, or has died) ends it.
    stdin_closed = loop.create_future()
    loop.add_reader(sys.stdin.fileno(), lambda: stdin_closed.done() or (
        not sys.stdin.buffer.raw.read(4096) and stdin_closed.set_result(None)))
    await stdin_closed
    loop.remove_reader(sys.stdin.fileno())
    server.close()
    for line in EVENTS:
        sys.stdout.write(line + "\n")
    sys.stdout.flush()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--host", default="127.0.0.1")
    parser.add_argument("--port", type=int, default=0)
    parser.add_argument("--tls", choices=("none", "starttls", "implicit"), default="none")
    parser.add_argument("--cert")
    parser.add_argument("--key")
    parser.add_argument("--refuse")
    parser.add_argument("--password")
    args = parser.parse_args()
    global REQUIRED_PASSWORD
    REQUIRED_PASSWORD = args.password
    try:
        asyncio.run(serve(args))
    except OSError as error:
        sys.stderr.write("cannot listen: %s\n" % error)
        sys.exit(2)


if __name__ == "__main__":
    main()
