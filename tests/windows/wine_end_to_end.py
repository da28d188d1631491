#!/usr/bin/env python3
"""quelvo.exe under Wine against erpsim, beside the Linux build of the same sources.

Every case runs both programs the way the order system does (a folder of their own with
Quelvo.ini beside them, output redirected) and expects quelvo.exe to write exactly the
Linux program's lines, in the ANSI code page instead of UTF-8. Wine takes the ANSI code
page from LANG: cs_CZ.UTF-8 gives windows-1250, as on a Czech Windows. Imports run against
two erpsim servers started alike, one per program, and must also send the same batches.

quelvo.exe runs where the Windows zip was unpacked, with the zip's sample Quelvo.ini edited
for each case as an operator would edit it (comments, byte-order mark and line breaks kept).

Usage: wine_end_to_end.py WINDOWS_FOLDER QUELVO_LINUX ERPSIM TESTS_DIR
"""

import os
import re
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time
from pathlib import Path

ANSI = "cp1250"  # the ANSI code page of LANG=cs_CZ.UTF-8
failures = []
checked = 0


def check(name, got, expected):
    global checked
    checked += 1
    if got != expected:
        failures.append(name)
        print(f"FAIL {name}\n  got:      {got!r}\n  expected: {expected!r}", flush=True)
    else:
        print(f"ok   {name}", flush=True)


class Erpsim:
    def __init__(self, binary, work, name, *options):
        self.log = work / f"{name}.log"
        out = work / f"{name}.out"
        self.process = subprocess.Popen([binary, "--port", "0", "--demo", "--log", str(self.log), *options],
                                        stdout=open(out, "wb"), stderr=subprocess.DEVNULL)
        for _ in range(200):
            m = re.search(rb"^listening on 127\.0\.0\.1:(\d+)$", out.read_bytes(), re.M)
            if m:
                self.port = int(m.group(1))
                return
            time.sleep(0.05)
        raise RuntimeError(f"erpsim {name} did not start")

    def batches(self):
        """The batches received, without the connection numbers of their headers."""
        text = self.log.read_bytes() if self.log.exists() else b""
        return re.sub(rb" conn=\d+", b"", text)

    def stop(self):
        self.process.send_signal(signal.SIGTERM)
        self.process.wait(timeout=10)


def edited_sample(sample, keys):
    """The sample Quelvo.ini with the values of `keys` filled in, a commented-out key put in
    where `keys` has it, and the keys that `keys` lacks taken out."""
    values = dict(keys)
    lines = []
    for line in sample.split("\r\n"):
        m = re.match(r";?(\w+)=", line)
        if m and (m.group(1) in values or not line.startswith(";")):
            if m.group(1) in values:
                lines.append(f"{m.group(1)}={values.pop(m.group(1))}")
            continue
        lines.append(line)
    if lines[-1] == "":
        lines.pop()
    lines += [f"{k}={v}" for k, v in values.items()] + [""]
    return "\r\n".join(lines)


class Install:
    """One program in a folder of its own: a copy of the Linux program, or the unpacked zip."""

    def __init__(self, folder, windows, linux_program=None):
        self.folder = folder
        self.windows = windows
        if windows:
            self.program = folder / "quelvo.exe"
            self.sample_bytes = (folder / "Quelvo.ini").read_bytes()
            self.sample = self.sample_bytes.decode("utf-8-sig")
        else:
            folder.mkdir()
            self.program = folder / "quelvo"
            shutil.copy(linux_program, self.program)

    def ini(self, keys):
        path = self.folder / "Quelvo.ini"
        if keys is None:
            path.unlink(missing_ok=True)
        elif self.windows:
            path.write_bytes(b"\xef\xbb\xbf" + edited_sample(self.sample, keys).encode("utf-8"))
        else:
            path.write_bytes(("[Nastaveni]\r\n" + "".join(f"{k}={v}\r\n" for k, v in keys)).encode("ascii"))

    def ini_keys(self, keys):
        """Settings with any characters, in the ANSI code page on Windows, UTF-8 on Linux."""
        text = "[Nastaveni]\r\n" + "".join(f"{k}={v}\r\n" for k, v in keys)
        (self.folder / "Quelvo.ini").write_bytes(text.encode(ANSI if self.windows else "utf-8"))

    def command(self, args):
        env = {k: v for k, v in os.environ.items() if not k.startswith("TDS")}
        if self.windows:
            env.update(LANG="cs_CZ.UTF-8", LC_ALL="cs_CZ.UTF-8")
            return ["wine", str(self.program), *args], env
        env.update(LANG="C.UTF-8", LC_ALL="C.UTF-8")
        return [str(self.program), *args], env

    def run_without_output(self, args):
        """The program started with its standard output closed; gives its standard error."""
        command, env = self.command(args)
        return subprocess.run(command, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, env=env,
                              cwd=self.folder.parent, timeout=120, check=True,
                              preexec_fn=lambda: os.close(1)).stderr

    def run(self, args, stdout_file=None):
        return self.run_both(args, stdout_file)[0]

    def run_both(self, args, stdout_file=None):
        """Standard output and standard error of one run."""
        command, env = self.command(args)
        if stdout_file is not None:
            with open(stdout_file, "wb") as out:
                err = subprocess.run(command, stdout=out, stderr=subprocess.PIPE, env=env, cwd=self.folder.parent,
                                     timeout=120, check=True).stderr
            return stdout_file.read_bytes(), err
        done = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=env,
                              cwd=self.folder.parent, timeout=120, check=True)
        return done.stdout, done.stderr


def settings(port, **changes):
    keys = {"Server": f"127.0.0.1,{port}", "Databaze": "ERP", "Login": "quelvo", "Password": "quelvo",
            "RadaTPV": "TPV", "MJEvidence": "ks", "Sklad": "001", "RadaDok": "100"}
    keys.update(changes)
    return [(k, v) for k, v in keys.items() if v is not None]


def main():
    windows_folder, linux, erpsim, tests = (Path(a).resolve() for a in sys.argv[1:5])
    work = Path(tempfile.mkdtemp(prefix="quelvo-wine-"))
    servers = []
    # Quelvo knows a driver by the library its name leads to, which Windows keeps in the
    # registry's ODBCINST.INI. Wine's odbc32 passes every call to the host's unixODBC and
    # registers no library there, so FreeTDS's entry is made as its Windows build is
    # registered (the file need not exist: the host's library serves the calls).
    subprocess.run(["wine", "reg", "add", r"HKLM\Software\ODBC\ODBCINST.INI\FreeTDS", "/v", "Driver", "/d",
                    r"C:\Program Files\FreeTDS\bin\tdsodbc.dll", "/f"],
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
    try:
        win = Install(windows_folder, windows=True)
        lin = Install(work / "lin", windows=False, linux_program=linux)
        a = Erpsim(erpsim, work, "a")  # Linux program's server
        b = Erpsim(erpsim, work, "b")  # Windows program's server
        silent = Erpsim(erpsim, work, "silent", "--silent-login")
        servers += [a, b, silent]

        def same(name, args, keys_of_port, use_b_for_windows=True, stdout_file=None):
            """Both programs, each against its own server; Windows output in the ANSI code page."""
            lin.ini(keys_of_port(a.port) if keys_of_port else None)
            win.ini(keys_of_port(b.port if use_b_for_windows else a.port) if keys_of_port else None)
            expected = lin.run(args).decode("utf-8").encode(ANSI, errors="replace")
            got = win.run(args, stdout_file)
            check(name, got, expected)
            return got

        # Command line and settings: nothing reaches a server.
        order = tests / "batches/existing_place_ordinary_lines.xml"
        for args in ([], ["-t", "abc", "-action", "clients"], ["-action", "Clients", "-t", "0"],
                     ["-action", "new-order"], ["-action", "new-order", "-file", "chybí.xml"],
                     ["-action", "-t", "5"]):
            same(f"command line {args}", args, lambda port: settings(port))
        check("exact bytes of an error line",
              win.run(["-action", "clients"]), "ERROR;4;Špatně zadán parametr čas t\r\n".encode(ANSI))
        same("no settings file", ["-action", "molvarr-currencies"], None)
        # An operator who has not filled in the sample yet.
        for install in (win, lin):
            (install.folder / "Quelvo.ini").write_bytes(win.sample_bytes)
        check("the sample as shipped", win.run(["-action", "molvarr-currencies"]),
              lin.run(["-action", "molvarr-currencies"]).decode("utf-8").encode(ANSI, errors="replace"))
        same("empty Server", ["-action", "clients", "-t", "0"], lambda port: settings(port, Server=""))
        same("no MJEvidence", ["-action", "clients", "-t", "0"], lambda port: settings(port, MJEvidence=None))
        same("no Sklad for new-order", ["-action", "new-order", "-file", str(order)],
             lambda port: settings(port, Sklad=""))

        # Connection failures, through Wine's odbc32, unixODBC and FreeTDS.
        same("server not reachable", ["-action", "molvarr-currencies"], lambda port: settings(1))
        same("login refused", ["-action", "molvarr-currencies"], lambda port: settings(port, Password="wrong"))
        same("database missing", ["-action", "molvarr-currencies"], lambda port: settings(port, Databaze="NoSuchDb"))
        lin.ini(settings(silent.port))
        win.ini(settings(silent.port))
        check("login time-out", win.run(["-action", "molvarr-currencies"]),
              lin.run(["-action", "molvarr-currencies"]).decode("utf-8").encode(ANSI, errors="replace"))
        # Ctrl+C while the export waits for a reply that never comes: the run says what it was
        # waiting for and how long, on standard error and in the run log, and ends.
        stalling = Erpsim(erpsim, work, "stalling", "--stall-at-batch", "1")
        servers.append(stalling)
        win.ini(settings(stalling.port, Log="run.log"))
        command, env = win.command(["-action", "molvarr-currencies"])
        waiting = subprocess.Popen(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=env,
                                   cwd=win.folder.parent)
        for _ in range(1200):
            if b"hvw_Molvar_Currencies_CisMeny" in stalling.batches():
                break
            time.sleep(0.05)
        time.sleep(1)
        waiting.send_signal(signal.SIGINT)
        err = waiting.communicate(timeout=60)[1]
        check("Ctrl+C while waiting for a reply: says what for",
              re.fullmatch(rb"quelvo: stopped by Ctrl\+C while exporting the view hvw_Molvar_Currencies_CisMeny "
                           rb"for \d+ s\r\n", err) is not None, True)
        check("... in the run log too",
              b'stopped="Ctrl+C while exporting the view' in (win.folder / "run.log").read_bytes(), True)

        # Encryption: every login is encrypted (erpsim's default, as SQL Server's); Wine's odbc32
        # hands the calls to the host's FreeTDS 1.3, which takes the whole connection encrypted
        # without a certificate check, but whose version quelvo.exe cannot ask before connecting:
        # a verified connection and TDS 8 are refused before anything is sent.
        forced = Erpsim(erpsim, work, "forced", "--force-encryption")
        servers.append(forced)
        same("encryption optional against a server that forces it", ["-action", "molvarr-currencies"],
             lambda port: settings(forced.port), use_b_for_windows=False)
        same("encryption mandatory, certificate trusted", ["-action", "molvarr-currencies"],
             lambda port: settings(port, Sifrovani="povinne", DuverovatCertifikatu="ano"))
        same("encryption strict, refused before connecting", ["-action", "molvarr-currencies"],
             lambda port: settings(port, Sifrovani="striktni"))
        win.ini(settings(b.port, Sifrovani="povinne"))
        check("encryption mandatory and verified: FreeTDS refused on Windows", win.run(["-action", "molvarr-currencies"]),
              "ERROR;17;V Quelvo.ini souboru nelze použít hodnotu klíče Sifrovani: ovladač ODBC tuto volbu neumí\r\n"
              .encode(ANSI))
        # What the driver's words do not tell, quelvo.exe finds by a look of its own at the server
        # (Windows sockets), as the Linux program does.
        unencrypted = Erpsim(erpsim, work, "unencrypted", "--no-encryption")
        strict_only = Erpsim(erpsim, work, "strict", "--force-strict-encryption")
        plain = Erpsim(erpsim, work, "plain")  # a and b keep the same batches for the imports' check
        servers += [unencrypted, strict_only, plain]
        got = same("encryption mandatory against a server that offers none", ["-action", "molvarr-currencies"],
                   lambda port: settings(unencrypted.port, Sifrovani="povinne", DuverovatCertifikatu="ano"),
                   use_b_for_windows=False)
        check("... says why", got, "ERROR;25;Šifrované spojení se serverem nelze navázat: server šifrování nenabízí\r\n"
              .encode(ANSI))
        same("encryption optional against a server of TDS 8 alone", ["-action", "molvarr-currencies"],
             lambda port: settings(strict_only.port), use_b_for_windows=False)
        for server, got_word in ((plain, "login"), (forced, "all"), (unencrypted, "none")):
            win.ini(settings(server.port, Log="encryption.log"))
            win.run(["-action", "molvarr-currencies"])
            logged = (win.folder / "encryption.log").read_text("utf-8").splitlines()[-1]
            check(f"the run log says what the connection got: {got_word}", f" encryption={got_word}" in logged, True)
        (win.folder / "encryption.log").unlink()

        # Named instances: the port is asked of the SQL Server Browser (UDP 1434) within the
        # login time-out. Without a browser the refusal comes back at once (quelvo.exe once
        # waited for ever here: Wine reported the socket readable with nothing to read).
        forms = ("127.0.0.1", "(local)", ".")
        for host in forms:
            server = host + "\\SQLEXPRESS"
            same(f"named instance {server}, no browser", ["-action", "molvarr-currencies"],
                 lambda port: settings(port, Server=server))
            _, err = win.run_both(["-action", "molvarr-currencies"])
            check(f"named instance {server}, no browser: what standard error says",
                  "no SQL Server Browser listens at " in err.decode(ANSI), True)
        # erpsim's browser on 127.0.0.1 itself, which the forms (local) and . mean: kept only as
        # long as these runs need it.
        named = Erpsim(erpsim, work, "named", "--address", "127.0.0.1", "--instance", "ERP")
        servers.append(named)
        for host in forms:
            server = host + "\\ERP"
            got = same(f"named instance {server}, erpsim's browser", ["-action", "molvarr-currencies"],
                       lambda port: settings(port, Server=server))
            check(f"named instance {server}, erpsim's browser: connected", got.startswith(b"1;"), True)
            same(f"named instance {host}\\NOSUCH, erpsim's browser", ["-action", "molvarr-currencies"],
                 lambda port: settings(port, Server=host + "\\NOSUCH"))
        named.stop()
        servers.remove(named)
        # A browser that takes the question and never answers, as behind a firewall that drops
        # the answer: given up within the login time-out.
        quiet = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        try:
            quiet.bind(("127.3.4.5", 1434))
            same("named instance, a browser that never answers", ["-action", "molvarr-currencies"],
                 lambda port: settings(port, Server="127.3.4.5\\ERP"))
            started = time.monotonic()
            _, err = win.run_both(["-action", "molvarr-currencies"])
            check("named instance, a browser that never answers: what standard error says, within a minute",
                  ("no SQL Server Browser of 127.3.4.5 answered" in err.decode(ANSI), time.monotonic() - started < 60),
                  (True, True))
        finally:
            quiet.close()
        check("help", win.run(["--help"]).startswith(b"Usage: quelvo -action ACTION"), True)

        # The driver named in another letter case is still FreeTDS, known by its library.
        same("driver named in another case", ["-action", "molvarr-currencies"],
             lambda port: settings(port, Ovladac="freetds"))
        same("driver name that would add attributes", ["-action", "molvarr-currencies"],
             lambda port: settings(port, Ovladac="FreeTDS};TDS_Version=5.0;X={"))
        same("password longer than SQL Server takes", ["-action", "molvarr-currencies"],
             lambda port: settings(port, Password="p" * 129))
        check("version", win.run(["--version"]), lin.run(["--version"]))

        # A session option the server refuses fails the open, as on Linux, although Wine's odbc32
        # does not tell which line of the batch the server's message concerns.
        refusing = Erpsim(erpsim, work, "refusing", "--refuse-option", "ARITHABORT")
        servers.append(refusing)
        same("session option refused: export", ["-action", "molvarr-currencies"],
             lambda port: settings(refusing.port), use_b_for_windows=False)
        same("session option refused: import", ["-action", "new-order", "-file", str(order)],
             lambda port: settings(refusing.port), use_b_for_windows=False)

        # A log named outside ASCII is written under its name, and what goes to standard
        # error is in the code page of standard output.
        log_name = "protokol běhů.log"
        for program in (win, lin):
            program.ini_keys(settings(b.port if program is win else a.port, Log=log_name))
        check("log outside ASCII: the run", win.run(["-action", "molvarr-currencies"]),
              lin.run(["-action", "molvarr-currencies"]).decode("utf-8").encode(ANSI, errors="replace"))
        logged = (win.folder / log_name).read_text("utf-8") if (win.folder / log_name).exists() else ""
        check("log outside ASCII: written under its name", "action=molvarr-currencies" in logged, True)
        win.ini_keys(settings(b.port, Log="chybí\\protokol.log"))
        lin.run(["-action", "molvarr-currencies"])  # keeps the two servers' batch logs in step
        _, err = win.run_both(["-action", "molvarr-currencies"])
        check("standard error in the ANSI code page",
              ("chybí".encode(ANSI) in err, "chybí".encode("utf-8") in err, err.endswith(b"\r\n")), (True, False, True))
        win.ini(None)
        out, err = win.run_both(["-action", "molvarr-currencies"])
        check("no settings file: the line, and the path on standard error",
              (out, err.startswith(b"quelvo: no settings file ") and b"Quelvo.ini" in err),
              ("ERROR;10;Nebyl nalezen soubor Quelvo.ini\r\n".encode(ANSI), True))

        # Quelvo.ini in UTF-16 without a byte-order mark is read as such; in UTF-8 without one it
        # is read in the ANSI code page, as specified, and standard error says so.
        for program in (win, lin):
            keys = settings(b.port if program is win else a.port)
            (program.folder / "Quelvo.ini").write_bytes(
                "".join(["[Nastaveni]\r\n"] + [f"{k}={v}\r\n" for k, v in keys]).encode("utf-16-le"))
        check("settings in UTF-16 without a byte-order mark", win.run(["-action", "molvarr-currencies"]),
              lin.run(["-action", "molvarr-currencies"]).decode("utf-8").encode(ANSI, errors="replace"))
        (win.folder / "Quelvo.ini").write_bytes("".join(
            ["[Nastaveni]\r\n"] + [f"{k}={v}\r\n" for k, v in settings(b.port, Password="heslo-žluťoučký")]).encode())
        _, err = win.run_both(["-action", "molvarr-currencies"])
        check("settings in UTF-8 without a byte-order mark: said on standard error",
              b"is saved as UTF-8 without a byte-order mark" in err, True)

        # All six list actions, and a view the server lacks.
        for action, t in (("clients", "0"), ("delivery-addresses", "0"), ("stock-cards", "0"), ("orders", "0"),
                          ("molvarr-currencies", None), ("molvarr-countries", "1600000000")):
            args = ["-action", action] + (["-t", t] if t else [])
            got = same(f"list {action}", args, lambda port: settings(port))
            if not got:
                failures.append(f"list {action} wrote nothing")
        same("list to a file", ["-action", "clients", "-t", "0"], lambda port: settings(port),
             stdout_file=work / "clients.txt")

        # The checks, which write nothing. The settings file's path and the driver's library
        # are each platform's own; every other line is the same.
        lin.ini(settings(a.port))
        win.ini(settings(b.port))
        got = win.run(["-action", "check"]).split(b"\r\n")
        expected = lin.run(["-action", "check"]).decode("utf-8").encode(ANSI, errors="replace").split(b"\r\n")
        check("check: the settings' and the driver's lines", [line.split(b";")[:2] for line in got[:2]],
              [[b"OK", b"settings"], [b"OK", b"driver"]])
        check("check: the lines after them", got[2:], expected[2:])
        same("check-order", ["-action", "check-order", "-file", str(order)], lambda port: settings(port))

        # An import whose result could be written nowhere (standard output closed, no Log) is
        # not made: nothing reaches the server, and standard error says why.
        win.ini(settings(b.port))
        before = b.batches()
        told = win.run_without_output(["-action", "new-order", "-file", str(order)])
        check("import with standard output closed sends nothing", b.batches(), before)
        check("import with standard output closed says why",
              b"the result was: ERROR;999;Import nebyl proveden: " in told, True)

        # Imports: each program against its own server, same documents in the same order.
        documents = []
        for name in ("existing_place_ordinary_lines", "final_product_new", "new_place_failing_line",
                     "new_place_order_id_too_long", "discount_over_100_percent"):
            documents.append((name, (tests / f"batches/{name}.xml").read_bytes()))
        base = (tests / "batches/existing_place_ordinary_lines.xml").read_text("utf-8")
        cp1250 = base.replace('encoding="UTF-8"', 'encoding="windows-1250"').replace("KLM-1001", "KLM-1250")
        documents.append(("windows-1250 document", cp1250.encode("cp1250")))
        utf16 = base.replace('encoding="UTF-8"', 'encoding="UTF-16"').replace("KLM-1001", "KLM-1016")
        documents.append(("UTF-16BE document", b"\xfe\xff" + utf16.encode("utf-16-be")))
        documents.append(("truncated document", base.encode("utf-8")[:200]))
        documents.append(("document that is not XML", b"objednavka"))
        documents.append(("empty document", b""))
        documents.append(("document with a NUL byte", base.replace("</kelmarId>", "\0</kelmarId>").encode()))
        # Without a declaration, a line break may come first.
        undeclared = base[base.index("\n"):].replace("KLM-1001", "KLM-1018")
        documents.append(("document with a line break first", undeclared.encode()))
        documents.append(("UTF-16LE document with a line break first", b"\xff\xfe" + undeclared.encode("utf-16-le")))
        # A name outside the ANSI code page: found only when the arguments arrive as UTF-16.
        documents.append(("file name outside the ANSI code page", base.replace("KLM-1001", "KLM-1017").encode()))
        for i, (name, data) in enumerate(documents):
            file_name = f"objednávka-日本-{i}.xml" if "outside the ANSI" in name else f"order-{i}.xml"
            (work / file_name).write_bytes(data)
            args = ["-action", "new-order", "-file", str(work / file_name)]
            got = same(f"import {name}", args, lambda port: settings(port))
            if "-1250" in name or "UTF-16" in name or "outside the ANSI" in name or "line break first" in name:
                check(f"import {name} succeeds", got.startswith(b"OK;"), True)
        got, expected = b.batches(), a.batches()
        first = next((i for i, (x, y) in enumerate(zip(got, expected)) if x != y), min(len(got), len(expected)))
        check("the same batches reached the server", got[first - 200:first + 200], expected[first - 200:first + 200])
    finally:
        for s in servers:
            s.stop()
        shutil.rmtree(work, ignore_errors=True)

    print(f"{checked - len(failures)} of {checked} checks passed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
