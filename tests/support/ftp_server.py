#!/usr/bin/env python3
"""FTP server for tests, on 127.0.0.1 with a free port (pyftpdlib).

  ftp_server.py ROOT USER PASSWORD [options]

Serves the folder ROOT to the one user USER with PASSWORD (full rights);
prints the port on the first line of its output, then serves until killed.

Options, each a fault or a feature the tests ask for:
  --journal FILE      appends every command received to FILE, one line each:
                      "<session> <command line>" (PASS lines too, as sent)
  --journal-connects  the journal also gets "<session> (connected)" when a
                      client connects, before any command
  --nlst-550          NLST of an empty folder answers "550 No files found."
  --refuse-stor N     the N-th STOR of the server's life answers 550
  --drop-stor N       the N-th STOR drops the control and data connections
                      once the first bytes of the file came
  --throttle BPS      data connections read at most BPS bytes a second
                      (pyftpdlib's throttle: bursts of a second's worth of
                      bytes, then a pause of up to two seconds)
  --slow BPS          a slow server: data connections take BPS bytes a
                      second smoothly (8 KiB at a time) through a receive
                      buffer of 64 KiB
  --port N            listens on port N (to come back where a server was)
  --opts-utf8 CODE    "OPTS UTF8 ON" answered CODE (200 or 501; pyftpdlib's
                      own answer is 501)
  --tls DIR           AUTH TLS offered: a CA and a server certificate for
                      127.0.0.1 are made in DIR (DIR/ca.pem is the CA to trust)
"""
import argparse
import datetime
import itertools
import os
import socket
import sys

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import DTPHandler, FTPHandler, ThrottledDTPHandler
from pyftpdlib.servers import FTPServer


def make_certificates(folder):
    from cryptography import x509
    from cryptography.hazmat.primitives import hashes, serialization
    from cryptography.hazmat.primitives.asymmetric import rsa
    from cryptography.x509.oid import NameOID
    import ipaddress

    os.makedirs(folder, exist_ok=True)
    now = datetime.datetime.utcnow()
    ca_key = rsa.generate_private_key(public_exponent=65537, key_size=2048)
    ca_name = x509.Name([x509.NameAttribute(NameOID.COMMON_NAME, "Quelda test CA")])
    ca = (x509.CertificateBuilder().subject_name(ca_name).issuer_name(ca_name)
          .public_key(ca_key.public_key()).serial_number(x509.random_serial_number())
          .not_valid_before(now - datetime.timedelta(days=1))
          .not_valid_after(now + datetime.timedelta(days=2))
          .add_extension(x509.BasicConstraints(ca=True, path_length=None), critical=True)
          .add_extension(x509.KeyUsage(digital_signature=True, content_commitment=False,
                                       key_encipherment=False, data_encipherment=False,
                                       key_agreement=False, key_cert_sign=True, crl_sign=True,
                                       encipher_only=False, decipher_only=False), critical=True)
          .sign(ca_key, hashes.SHA256()))
    key = rsa.generate_private_key(public_exponent=65537, key_size=2048)
    cert = (x509.CertificateBuilder()
            .subject_name(x509.Name([x509.NameAttribute(NameOID.COMMON_NAME, "127.0.0.1")]))
            .issuer_name(ca_name).public_key(key.public_key())
            .serial_number(x509.random_serial_number())
            .not_valid_before(now - datetime.timedelta(days=1))
            .not_valid_after(now + datetime.timedelta(days=2))
            .add_extension(x509.SubjectAlternativeName(
                [x509.IPAddress(ipaddress.ip_address("127.0.0.1"))]), critical=False)
            .sign(ca_key, hashes.SHA256()))
    with open(os.path.join(folder, "ca.pem"), "wb") as f:
        f.write(ca.public_bytes(serialization.Encoding.PEM))
    server_pem = os.path.join(folder, "server.pem")
    with open(server_pem, "wb") as f:
        f.write(cert.public_bytes(serialization.Encoding.PEM))
        f.write(key.private_bytes(serialization.Encoding.PEM,
                                  serialization.PrivateFormat.TraditionalOpenSSL,
                                  serialization.NoEncryption()))
    return server_pem


def main():
    p = argparse.ArgumentParser()
    p.add_argument("root")
    p.add_argument("user")
    p.add_argument("password")
    p.add_argument("--journal")
    p.add_argument("--journal-connects", action="store_true")
    p.add_argument("--nlst-550", action="store_true")
    p.add_argument("--refuse-stor", type=int, default=0)
    p.add_argument("--drop-stor", type=int, default=0)
    p.add_argument("--throttle", type=int, default=0)
    p.add_argument("--slow", type=int, default=0)
    p.add_argument("--port", type=int, default=0)
    p.add_argument("--opts-utf8", type=int, default=501)
    p.add_argument("--tls")
    a = p.parse_args()

    base = FTPHandler
    dtp_base = ThrottledDTPHandler if a.throttle else DTPHandler
    if a.tls:
        from pyftpdlib.handlers import TLS_DTPHandler, TLS_FTPHandler
        base = TLS_FTPHandler
        dtp_base = TLS_DTPHandler
        base.certfile = make_certificates(a.tls)

    stors = itertools.count(1)
    sessions = itertools.count(1)

    class Dtp(dtp_base):
        read_limit = a.throttle
        if a.slow:
            ac_in_buffer_size = 8192

        def __init__(self, sock, cmd_channel):
            if a.slow:
                sock.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 65536)
            super().__init__(sock, cmd_channel)
            self._wake_call = None

        def recv(self, buffer_size):
            chunk = super().recv(buffer_size)
            if a.slow and chunk and self.receive:
                # Reads again once the bytes just taken have had their time.
                self.del_channel()
                self._wake_call = self.ioloop.call_later(len(chunk) / a.slow, self._wake,
                                                         _errback=self.handle_error)
            return chunk

        def _wake(self):
            self._wake_call = None
            if not self._closed:
                self.add_channel(events=self.ioloop.READ)

        def close(self):
            if self._wake_call is not None and not self._wake_call.cancelled:
                self._wake_call.cancel()
            super().close()

        def handle_read(self):
            super().handle_read()
            if getattr(self.cmd_channel, "drop_this", False) and self.tot_bytes_received > 0:
                self.cmd_channel.drop_this = False
                self.cmd_channel.close()

        handle_read_event = handle_read

        def readable(self):
            # pyftpdlib closes a data channel that is readable before its
            # command came; a TLS client shakes hands on it at once.
            if a.tls and not self.receive and not self._initialized:
                return False
            return super().readable()

    class Handler(base):
        dtp_handler = Dtp
        banner = "quelda test server"
        auth_failed_timeout = 0.05

        def on_connect(self):
            self.session = next(sessions)
            self.drop_this = False
            if a.journal and a.journal_connects:
                with open(a.journal, "a", encoding="utf-8") as f:
                    f.write("%d (connected)\n" % self.session)

        def pre_process_command(self, line, cmd, arg):
            if a.journal:
                with open(a.journal, "a", encoding="utf-8", errors="replace") as f:
                    f.write("%d %s\n" % (self.session, line))
            if cmd == "OPTS" and arg and arg.upper() == "UTF8 ON":
                self.respond("%d UTF8 %s." % (a.opts_utf8, "on" if a.opts_utf8 < 300 else "refused"))
                return
            return super().pre_process_command(line, cmd, arg)

        def ftp_NLST(self, path):
            if a.nlst_550 and self.fs.isdir(path) and not os.listdir(path):
                self.respond("550 No files found.")
                return
            return super().ftp_NLST(path)

        def ftp_STOR(self, file, mode="w"):
            n = next(stors)
            if n == a.refuse_stor:
                self.respond("550 Refused for the test.")
                return
            if n == a.drop_stor:
                self.drop_this = True
            return super().ftp_STOR(file, mode)

    authorizer = DummyAuthorizer()
    authorizer.add_user(a.user, a.password, a.root, perm="elradfmwMT")
    Handler.authorizer = authorizer
    Handler.passive_ports = None
    Handler.permit_foreign_addresses = False

    import logging
    logging.basicConfig(level=getattr(logging, os.environ.get("FTPLOG","CRITICAL")))
    server = FTPServer(("127.0.0.1", a.port), Handler)
    print(server.address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    sys.exit(main())
