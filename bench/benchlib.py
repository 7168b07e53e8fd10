"""What bench/run, bench/profile and bench/wine-run share: the build of the
subjects, the catalogue files and their server, and runs in the pty driver."""
import difflib
import os
import select
import shutil
import socket
import subprocess
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
NAME_BYTES = 40
# The rows of the pty driver's terminal (80 columns).
TERMINAL_ROWS = 25


# ---------------------------------------------------------------------------
# Build
# ---------------------------------------------------------------------------

def build_directory():
    """BENCH_BUILD_DIR, or build-bench in the tree."""
    return os.path.abspath(os.environ.get("BENCH_BUILD_DIR",
                                          os.path.join(ROOT, "build-bench")))


def build(directory, port):
    """The subjects for a catalogue served on `port`, in the build type the
    program's packages ship in (RelWithDebInfo), so that the figures are
    those of the program users get."""
    address = f"http://127.0.0.1:{port}/"
    subprocess.run(["cmake", "-S", os.path.join(ROOT, "bench"), "-B", directory,
                    "-G", "Ninja", "-DCMAKE_BUILD_TYPE=RelWithDebInfo",
                    f"-DCATALOGUE_BASE_ADDRESS={address}"],
                   check=True, stdout=subprocess.DEVNULL)
    subprocess.run(["cmake", "--build", directory], check=True,
                   stdout=subprocess.DEVNULL)


def require_tools(tools, script):
    for tool in tools:
        if shutil.which(tool) is None:
            sys.exit(f"{script}: {tool} is missing (scripts/install-deps)")


# ---------------------------------------------------------------------------
# Subjects
# ---------------------------------------------------------------------------

# The program, and the peers in the order the tables show them.
SUBJECTS = ("catalogo", "spawn-stdio", "stdio", "ncurses", "bash")
# The peer that does the program's own work up to the prompt.
LIMIT_PEER = "spawn-stdio"
# Subjects that fetch the catalogue themselves, into a fresh directory per run.
FETCHING = ("catalogo", "spawn-stdio")


def subject_command(name, tools):
    return {
        "catalogo": [os.path.join(tools, "product", "app", "catalogo")],
        "spawn-stdio": [os.path.join(tools, "spawn_stdio")],
        "stdio": [os.path.join(tools, "stdio_menu")],
        "ncurses": [os.path.join(tools, "ncurses_menu")],
        "bash": [shutil.which("bash"),
                 os.path.join(ROOT, "bench", "peers", "bash_menu.sh")],
    }[name]


# ---------------------------------------------------------------------------
# Catalogue files and server
# ---------------------------------------------------------------------------

def key_of(entry):
    """Keys cycle through the printable bytes."""
    return bytes([33 + (entry - 1) % 94])


def name_of(entry):
    return f"Elemento de catalogo numero {entry:04d} ".encode().ljust(NAME_BYTES, b".")


def menu_scrolls(entries):
    """Whether the menu, its empty line and the prompt's row scroll the
    window: then the rows that scroll off go to the terminal's scrollback."""
    return entries + 2 > TERMINAL_ROWS


def last_menu_line(entries):
    return (key_of(entries) + b" para descargar " + name_of(entries)).decode()


def write_catalogue(directory, entries):
    os.makedirs(directory)
    keys, names, paths = [], [], []
    for i in range(1, entries + 1):
        keys.append(key_of(i))
        names.append(name_of(i))
        paths.append(f"items/elemento{i:04d}.bin".encode())
    for file_name, lines in (("1.zvd", keys), ("2.zvd", names), ("3.zvd", paths)):
        with open(os.path.join(directory, file_name), "wb") as f:
            f.write(b"".join(line + b"\r\n" for line in lines))


def port_is_free(port):
    with socket.socket() as probe:
        probe.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        try:
            probe.bind(("127.0.0.1", port))
        except OSError:
            return False
    return True


class Server:
    """http.server on 127.0.0.1, ready once it has said where it serves."""

    def __init__(self, directory, port, log):
        self.process = subprocess.Popen(
            [sys.executable, "-u", "-m", "http.server", str(port), "--bind",
             "127.0.0.1", "--directory", directory],
            stdout=subprocess.PIPE, stderr=log, stdin=subprocess.DEVNULL)
        ready, _, _ = select.select([self.process.stdout], [], [], 15)
        if not ready or b"Serving HTTP" not in self.process.stdout.readline():
            self.stop()
            sys.exit(f"the server on port {port} did not start")

    def stop(self):
        self.process.terminate()
        self.process.wait()


def fetch_catalogue(directory, port):
    """The served files, fetched once, for the peers that only read them."""
    os.makedirs(directory)
    for file_name in ("1.zvd", "2.zvd", "3.zvd"):
        subprocess.run(["wget", "-q", "-O", os.path.join(directory, file_name),
                        f"http://127.0.0.1:{port}/{file_name}"], check=True)


# ---------------------------------------------------------------------------
# The pty driver
# ---------------------------------------------------------------------------

def ptyrun_arguments(tools, directory, command, expect, idle=0, finish=None,
                     screen=None, terminate=False, fixed_layout=False,
                     timeout=60):
    """`timeout`: seconds the prompt may take to show, and the end after
    --finish or --terminate."""
    arguments = [os.path.join(tools, "ptyrun"), "--dir", directory,
                 "--rows", str(TERMINAL_ROWS), "--expect", expect,
                 "--timeout", f"{timeout:g}"]
    if idle:
        arguments += ["--idle", str(idle)]
    if finish is not None:
        arguments += ["--finish", finish]
    if screen is not None:
        arguments += ["--screen", screen]
    if terminate:
        arguments.append("--terminate")
    if fixed_layout:
        arguments.append("--fixed-layout")
    return arguments + ["--"] + command


def figures_of(command, returncode, stdout, stderr):
    """ptyrun's key=value lines as numbers; a failed run ends the script."""
    if returncode != 0:
        sys.exit(f"{' '.join(command)} failed:\n{stderr}")
    figures = {}
    for line in stdout.splitlines():
        key, _, value = line.partition("=")
        figures[key] = float(value)
    return figures


def ptyrun(tools, directory, command, expect, **options):
    result = subprocess.run(
        ptyrun_arguments(tools, directory, command, expect, **options),
        capture_output=True, text=True)
    return figures_of(command, result.returncode, result.stdout, result.stderr)


def screen_difference(reference_name, reference_path, name, path):
    """The rows of two screens that ptyrun wrote with --screen, as a unified
    diff; empty when they are the same."""
    with open(reference_path) as f:
        reference = f.read().splitlines()
    with open(path) as f:
        screen = f.read().splitlines()
    return "\n".join(difflib.unified_diff(reference, screen, reference_name,
                                          name, lineterm=""))
