"""Fixtures for the end-to-end tests: the built executable run the way a user does.

A pytest process (one test file, as ctest runs them) first moves into a network and mount
namespace of its own, starts its own D-Bus session and accessibility bus, and then gives each
test module a desktop (an X server of its own, openbox on it when the module asks, or weston;
a home and a runtime folder). Tests make what they need with the factories: `korvane(settings)`
for a run of the program, `receiver()` for a UDP socket on the loopback interface,
`name_server(...)` for a DNS server on 127.0.0.1 that the resolver asks. Everything ends with
the test.
"""

import os

import pytest

pytest.register_assert_rewrite("korvane_e2e")

from korvane_e2e import namespace  # noqa: E402
from korvane_e2e.buses import Buses  # noqa: E402
from korvane_e2e.desktop import Desktop  # noqa: E402
from korvane_e2e.name_server import NameServer, point_resolver_at  # noqa: E402
from korvane_e2e.program import Korvane  # noqa: E402
from korvane_e2e.receiver import Receiver  # noqa: E402

# Decided before any namespace: inside a user namespace everyone is root.
REAL_ROOT = os.geteuid() == 0
SKIPPED_EXIT_CODE = 77  # what ctest takes for "skipped" (SKIP_RETURN_CODE)

RUNS = pytest.StashKey()
SKIPPED_AS_ROOT = pytest.StashKey()


def pytest_addoption(parser):
    parser.addoption("--korvane", metavar="PATH", help="the built korvane executable")
    parser.addoption("--build-dir", metavar="PATH", help="the build folder (for installing)")
    parser.addoption("--korvane-cli", metavar="PATH", help="the built korvane-cli executable")


def _path_option(config, name, what):
    value = config.getoption(name)
    if not value:
        pytest.fail("pass %s=<%s>" % (name, what), pytrace=False)
    return os.path.abspath(value)


@pytest.fixture(scope="session")
def executable(pytestconfig):
    path = _path_option(pytestconfig, "--korvane", "path of the built korvane executable")
    assert os.access(path, os.X_OK), "no executable at %s" % path
    return path


@pytest.fixture(scope="session")
def cli_executable(pytestconfig):
    path = _path_option(pytestconfig, "--korvane-cli", "path of the built korvane-cli executable")
    assert os.access(path, os.X_OK), "no executable at %s" % path
    return path


@pytest.fixture
def cli(cli_executable, tmp_path):
    """Runs of korvane-cli (korvane_e2e.cli.Cli): run(args) to the end, start(args) in the
    background; every run still going is ended after the test."""
    from korvane_e2e.cli import Cli
    made = Cli(cli_executable, tmp_path)
    yield made
    made.stop_all()


@pytest.fixture(scope="session")
def build_dir(pytestconfig):
    path = _path_option(pytestconfig, "--build-dir", "build folder")
    assert os.path.isdir(path), "no build folder at %s" % path
    return path


# --- the process's isolation and buses ---------------------------------------------------------

@pytest.fixture(scope="session", autouse=True)
def isolation():
    """The private network namespace (and mount namespace, `private_mounts`) every test of
    this process runs in; made before anything else starts."""
    made = namespace.enter()
    if made is None:
        pytest.skip("no private network namespace can be made here (unshare -n)")
    yield made
    namespace.clean_up()


@pytest.fixture(scope="session")
def buses(isolation):
    buses = Buses()
    try:
        yield buses.start()
    finally:
        buses.stop()


# --- desktops -----------------------------------------------------------------------------------

@pytest.fixture(scope="module")
def desktop(request, buses):
    """The module's desktop, shared by its tests: a bare X server, or with
    `pytestmark = pytest.mark.desktop("openbox")` the same under openbox ("weston": Qt's
    Wayland platform under weston). A test run on each kind:
    `@pytest.mark.parametrize("desktop", ["xvfb", "openbox"], indirect=True)`."""
    marker = request.node.get_closest_marker("desktop")
    kind = getattr(request, "param", None) or (marker.args[0] if marker else "xvfb")
    with Desktop(kind) as made:
        yield made


@pytest.fixture
def new_desktop(buses):
    """A factory for desktops of a test's own (new_desktop(kind)), for a test that ends its X
    server or needs another kind; each is stopped after the test."""
    made = []

    def make(kind="xvfb"):
        d = Desktop(kind)
        made.append(d)
        return d.start()

    yield make
    for d in made:
        d.stop()


# --- runs of the program, receivers, name servers --------------------------------------------

@pytest.fixture
def korvane(request, desktop):
    """A factory for runs of the program: korvane(settings, desktop=..., environment=...,
    platform=..., in_place=...) returns a prepared Korvane (see korvane_e2e.program); call its
    start(). Every run is ended after the test and its folder removed; a failed test shows the
    program's output."""
    runs = request.node.stash.setdefault(RUNS, [])

    def make(settings=None, desktop=desktop, executable=None, run_class=Korvane, **options):
        if executable is None:
            executable = request.getfixturevalue("executable")
        run = run_class(desktop, executable, settings, **options)
        runs.append(run)
        return run

    yield make
    for run in runs:
        run.stop()
        run.remove_folder()


@pytest.fixture
def receiver(isolation):
    """A factory for UDP receivers: receiver(address="127.0.0.1", port=0, group=None,
    buffer_size=None); each is closed after the test."""
    made = []

    def make(*args, **options):
        r = Receiver(*args, **options)
        made.append(r)
        return r

    yield make
    for r in made:
        r.close()


@pytest.fixture
def name_server(isolation):
    """A factory for name servers on 127.0.0.1:53, with the system's resolver (for this process
    and its children) pointed at them: name_server(answers, silent, delay, resolver_options).
    One at a time; each is stopped after the test."""
    made = []

    def make(answers=None, silent=False, delay=0.0, resolver_options=()):
        if not isolation.private_mounts:
            pytest.skip("no private mount namespace for a resolv.conf of the test's own")
        for server in made:
            server.stop()
        point_resolver_at("127.0.0.1", resolver_options)
        server = NameServer(answers, silent=silent, delay=delay)
        made.append(server)
        return server

    yield make
    for server in made:
        server.stop()


# --- reporting ---------------------------------------------------------------------------------

@pytest.hookimpl(hookwrapper=True)
def pytest_runtest_makereport(item, call):
    """A failed test shows what its runs of the program wrote, whole: they are ended first."""
    outcome = yield
    report = outcome.get_result()
    if report.failed:
        for run in item.stash.get(RUNS, []):
            run.stop()
            text = run.output_text()
            if text:
                report.sections.append(("application output (%s)" % run.executable, text))


def pytest_sessionfinish(session, exitstatus):
    """Skips are for a machine where an ordinary user cannot make the namespaces. As root
    nothing may be skipped: a skip there fails the run. Otherwise a run where every test was
    skipped exits with the code ctest takes for skipped."""
    reporter = session.config.pluginmanager.get_plugin("terminalreporter")
    if reporter is None or exitstatus != pytest.ExitCode.OK:
        return
    skipped = reporter.stats.get("skipped", [])
    if not skipped:
        return
    if REAL_ROOT:
        session.config.stash[SKIPPED_AS_ROOT] = len(skipped)
        session.exitstatus = pytest.ExitCode.TESTS_FAILED
    elif not reporter.stats.get("passed"):
        session.exitstatus = SKIPPED_EXIT_CODE


def pytest_terminal_summary(terminalreporter, config):
    skipped = config.stash.get(SKIPPED_AS_ROOT, 0)
    if skipped:
        terminalreporter.write_line("FAILED: %d test(s) skipped in a run as root, where "
                                    "everything they need can be made" % skipped, red=True)
