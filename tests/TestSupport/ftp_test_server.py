#!/usr/bin/python3
"""An FTP server on 127.0.0.1 for the upload tests, on a port the system picks.

Serves ROOT to one user. Below ROOT it makes:
  site/             writable
  readonly/weblog/  readable only: a store there is refused with reply 550
  full/             every store there is answered "552 Disk quota exceeded."
With --tls DIR it makes a self-signed certificate for 127.0.0.1 (DIR/cert.pem, which the
test trusts, and DIR/key.pem) and requires explicit TLS on control and data connections.

Prints "PORT <n>" once it listens, then serves until its standard input closes.
"""

import argparse
import datetime
import ipaddress
import os
import sys
import threading

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler, TLS_DTPHandler, TLS_FTPHandler
from pyftpdlib.servers import FTPServer


def make_certificate(folder):
    from cryptography import x509
    from cryptography.hazmat.primitives import hashes, serialization
    from cryptography.hazmat.primitives.asymmetric import ec
    from cryptography.x509.oid import NameOID

    key = ec.generate_private_key(ec.SECP256R1())
    name = x509.Name([x509.NameAttribute(NameOID.COMMON_NAME, "127.0.0.1")])
    now = datetime.datetime.now(datetime.timezone.utc)
    certificate = (
        x509.CertificateBuilder()
        .subject_name(name)
        .issuer_name(name)
        .public_key(key.public_key())
        .serial_number(x509.random_serial_number())
        .not_valid_before(now - datetime.timedelta(days=1))
        .not_valid_after(now + datetime.timedelta(days=1))
        .add_extension(x509.SubjectAlternativeName([x509.IPAddress(ipaddress.ip_address("127.0.0.1"))]), critical=False)
        .add_extension(x509.BasicConstraints(ca=True, path_length=None), critical=True)
        .sign(key, hashes.SHA256())
    )
    cert_path = os.path.join(folder, "cert.pem")
    key_path = os.path.join(folder, "key.pem")
    with open(cert_path, "wb") as f:
        f.write(certificate.public_bytes(serialization.Encoding.PEM))
    with open(key_path, "wb") as f:
        f.write(key.private_bytes(serialization.Encoding.PEM, serialization.PrivateFormat.PKCS8,
                                  serialization.NoEncryption()))
    return cert_path, key_path


class DataHandler(TLS_DTPHandler):
    """pyftpdlib 1.5.7 closes a TLS data connection whose handshake ends before the transfer
    command arrives, as it does with libcurl, which secures the data connection as soon as it
    is made. Such a connection waits for its command here, as an FTPS server's would."""

    def readable(self):
        if not self.receive and not self._initialized:
            return self._ssl_accepting
        return super().readable()


def make_handler(base, root):
    full = os.path.realpath(os.path.join(root, "full"))

    class Handler(base):
        # Tests of a wrong password need no three-second penalty.
        auth_failed_timeout = 0

        def ftp_STOR(self, file, mode="w"):
            if os.path.commonpath([os.path.realpath(file), full]) == full:
                self.respond("552 Disk quota exceeded.")
                return
            return base.ftp_STOR(self, file, mode)

    return Handler


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("root")
    parser.add_argument("--user", default="walker")
    parser.add_argument("--password", default="trail-secret")
    parser.add_argument("--tls", metavar="DIR")
    args = parser.parse_args()

    root = os.path.realpath(args.root)
    for folder in ("site", "readonly/weblog", "full"):
        os.makedirs(os.path.join(root, folder), exist_ok=True)

    authorizer = DummyAuthorizer()
    authorizer.add_user(args.user, args.password, root, perm="elradfmwMT")
    authorizer.override_perm(args.user, os.path.join(root, "readonly"), perm="elr", recursive=True)

    if args.tls:
        handler = make_handler(TLS_FTPHandler, root)
        handler.certfile, handler.keyfile = make_certificate(args.tls)
        handler.tls_control_required = True
        handler.tls_data_required = True
        handler.dtp_handler = DataHandler
    else:
        handler = make_handler(FTPHandler, root)
    handler.authorizer = authorizer
    handler.passive_ports = None

    server = FTPServer(("127.0.0.1", 0), handler)
    print("PORT %d" % server.address[1], flush=True)

    def wait_for_end():
        sys.stdin.read()
        os._exit(0)

    threading.Thread(target=wait_for_end, daemon=True).start()
    server.serve_forever()


if __name__ == "__main__":
    main()
