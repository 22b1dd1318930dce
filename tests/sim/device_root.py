'''Believable device files under a fake root, for the tests and the demo.

    /usr/bin/python3 tests/sim/device_root.py ROOT
'''

import sys
from pathlib import Path

FILES = {
    'proc/sys/vm/drop_caches': '',
    'proc/meminfo': ('MemTotal:         998244 kB\nMemFree:          412560 kB\n'
                     'MemAvailable:     640112 kB\nBuffers:           20480 kB\n'
                     'Cached:           196608 kB\nSwapCached:            0 kB\n'),
    'proc/uptime': '12345.67 23456.78\n',
    'proc/stat': 'cpu  4705 356 584 3699176 23 23 0 0 0 0\ncpu0 1393 280 155 922335 5 7 0 0 0 0\n',
    'home/cpuinfo': ('processor\t: 0\nHardware\t: Unisoc UIS8581E\nRevision\t: 0000\n'
                     'Serial\t\t: 1834562097\n'),
    'sys/class/power_supply/battery/status': 'Charging\n',
    'sys/class/power_supply/battery/health': 'Good\n',
    'sys/class/power_supply/battery/capacity': '76\n',
    'sys/class/thermal/thermal_zone0/temp': '41000\n',
    'sys/class/thermal/thermal_zone1/temp': '43500\n',
    'sys/class/power_supply/battery/uevent': (
        'POWER_SUPPLY_NAME=battery\nPOWER_SUPPLY_STATUS=Charging\nPOWER_SUPPLY_HEALTH=Good\n'
        'POWER_SUPPLY_PRESENT=1\nPOWER_SUPPLY_CAPACITY=76\nPOWER_SUPPLY_TEMP=315\n'
        'POWER_SUPPLY_VOLTAGE_NOW=3950000\nPOWER_SUPPLY_CURRENT_NOW=-120000\n'),
    'sys/class/power_supply/battery/charger.0/stop_charge': '0\n',
    'var/lib/vnstat/.keep': '',
    'var/spool/.keep': '',
    'tmp/.keep': '',
    'var/lib/connman/settings': ('[global]\nOfflineMode=false\n\n[WiFi]\nEnable=true\n'
                                 'Tethering=true\nTethering.Identifier=cellgate-5G\n'
                                 'Tethering.Passphrase=changeme123\n'),
}


def make(root, overrides=None):
    '''Writes the files (overrides: relative path -> text, or None to leave a file out).'''
    root = Path(root)
    files = dict(FILES)
    files.update(overrides or {})
    for relative, text in files.items():
        if text is None:
            continue
        path = root / relative
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_text(text)
    return root


if __name__ == '__main__':
    make(sys.argv[1])
