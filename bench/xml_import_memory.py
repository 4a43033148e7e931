"""Peak memory of importing a large DC measurement file, as a multiple of the file's size.

Run it with the same PYTHONPATH and VARNEL_WORKSTATION_DOUBLE as the Python tests. It fetches one small dataset from the double, writes a file of ROWS rows in its layout, and
imports that file once from disk and once from memory, each in a fresh interpreter, printing how far the
peak resident memory grew beyond what the process held before the import.

    python bench/xml_import_memory.py [ROWS]     (default 5000000 rows, about 200 MB)
"""

import os
import re
import subprocess
import sys
import tempfile

# The tests' helper that starts the workstation double.
sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "tests", "python"))

MEASURE = """
import os, sys
from varnel_link import xml
def peak():
    for line in open("/proc/self/status"):
        if line.startswith("VmHWM"):
            return int(line.split()[1]) * 1024
path, source = sys.argv[1], sys.argv[2]
data = open(path, "rb").read() if source == "memory" else None
before = peak()
importer = xml.VXmlImporter()
result = importer.import_from_memory(data) if data is not None else importer.import_from_file(path)
assert isinstance(result, xml.ImportedFile), str(result)
print(f"{source}: peak grew by {(peak() - before) / os.path.getsize(path):.2f} x the file size")
"""


def write_file(path, rows):
    from conftest import start_double

    import varnel_link as vl
    from varnel_link import meas, xml

    double = start_double()
    try:
        link = vl.VarnelLink(double.host, double.port)
        assert not link.connect()
        job = meas.OcvJob(10.0, 10.0)
        assert not link.do_job(job)
        text = xml.VXmlExporter().serialize_as_file_standalone(link.get_job_result_data(job))
        link.disconnect()
    finally:
        double.stop()
    head, rest = text.split('<csv type="data"><![CDATA[\n', 1)
    header = "".join(rest.splitlines(keepends=True)[:3])
    tail = "]]></csv>" + rest.split("]]></csv>", 1)[1]
    with open(path, "w") as out:
        out.write(re.sub(r'length="\d+"', f'length="{rows}"', head) + '<csv type="data"><![CDATA[\n' + header)
        for start in range(0, rows, 100000):
            out.write("".join(f"{i * 0.1!r};{0.123456789 + i * 1e-9!r};{1.23456789e-4 + i * 1e-12!r}\n"
                              for i in range(start, min(rows, start + 100000))))
        out.write(tail)


def main():
    rows = int(sys.argv[1]) if len(sys.argv) > 1 else 5_000_000
    with tempfile.TemporaryDirectory() as folder:
        path = os.path.join(folder, "large.xml")
        write_file(path, rows)
        print(f"file: {rows} rows, {os.path.getsize(path) / 1e6:.0f} MB")
        for source in ("file", "memory"):
            subprocess.run([sys.executable, "-c", MEASURE, path, source], check=True)


if __name__ == "__main__":
    main()
