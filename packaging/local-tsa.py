#!/usr/bin/env python3
"""An RFC 3161 time-stamp server on 127.0.0.1 for the package test, which reaches no network:

  local-tsa.py DIR

DIR holds tsa.pem and tsa.key (a throw-away certificate with the critical timeStamping
extended key usage). Each POSTed TimeStampReq is answered by `openssl ts -reply` as a
time-stamping authority answers it (RFC 3161, 3.4: Content-Type application/timestamp-query in,
application/timestamp-reply out). Prints the port it listens on, then serves until killed.
"""

import http.server
import pathlib
import subprocess
import sys
import tempfile

CONFIG = """[ tsa ]
default_tsa = tsa_config
[ tsa_config ]
serial = {dir}/serial
crypto_device = builtin
signer_cert = {dir}/tsa.pem
signer_key = {dir}/tsa.key
signer_digest = sha256
default_policy = 1.3.6.1.4.1.55555.1
digests = sha256, sha384, sha512, sha1
accuracy = secs:1
ordering = yes
tsa_name = yes
ess_cert_id_chain = no
ess_cert_id_alg = sha256
"""


class Handler(http.server.BaseHTTPRequestHandler):
    folder = pathlib.Path(".")

    def do_POST(self):
        query = self.rfile.read(int(self.headers.get("Content-Length", 0)))
        with tempfile.TemporaryDirectory() as scratch:
            request, reply = pathlib.Path(scratch, "request.tsq"), pathlib.Path(scratch, "reply.tsr")
            request.write_bytes(query)
            answered = subprocess.run(["openssl", "ts", "-reply", "-config", str(self.folder / "tsa.cnf"),
                                       "-queryfile", str(request), "-out", str(reply)], capture_output=True)
            if answered.returncode != 0:
                self.send_error(400, "not a time-stamp request")
                return
            data = reply.read_bytes()
        self.send_response(200)
        self.send_header("Content-Type", "application/timestamp-reply")
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)

    def log_message(self, *args):
        pass


def main(folder):
    Handler.folder = pathlib.Path(folder).resolve()
    (Handler.folder / "tsa.cnf").write_text(CONFIG.format(dir=Handler.folder))
    (Handler.folder / "serial").write_text("01\n")
    server = http.server.HTTPServer(("127.0.0.1", 0), Handler)
    print(server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit("usage: local-tsa.py DIR")
    main(sys.argv[1])
