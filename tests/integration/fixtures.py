"""The fixtures every test of the daemon uses; the integration and the browser tests import them
into their conftest."""

import pytest

import harness


@pytest.fixture
def device_root(tmp_path):
    return harness.make_device_root(tmp_path / "root")


@pytest.fixture
def stubs(tmp_path):
    return harness.Stubs(tmp_path / "stubs")


@pytest.fixture
def workdir(tmp_path):
    return harness.prepare_workdir(tmp_path / "work")


@pytest.fixture
def bus(tmp_path):
    """A private system bus, restartable at the same address."""
    b = harness.SystemBus(tmp_path / "bus").start()
    yield b
    b.stop()


@pytest.fixture
def sim(bus, request):
    """The simulated telephony daemon; parametrize indirectly to pass its parameters."""
    s = harness.Simulator(bus, getattr(request, "param", None))
    yield s
    s.stop()


@pytest.fixture
def start_daemon(workdir, device_root, stubs, bus):
    """Starts cellgate on the private bus; every daemon started is stopped with SIGTERM at the
    end and must exit 0."""
    started = []

    def start(bus_address=None, wait=True, workdir_override=None, **kw):
        address = bus_address or bus.address
        d = harness.Daemon(workdir_override or workdir, device_root, stubs, address, **kw)
        started.append(d)
        return d.start(wait=wait)

    yield start
    for d in started:
        d.stop()


@pytest.fixture
def daemon(start_daemon):
    """cellgate with a system bus but no telephony daemon on it."""
    return start_daemon()


@pytest.fixture
def modem(sim, start_daemon):
    """cellgate against the simulated telephony daemon."""
    return start_daemon()


@pytest.fixture
def hook():
    """A local web-hook receiver on 127.0.0.1."""
    server = harness.HookServer()
    yield server
    server.stop()
