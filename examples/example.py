"""A short control sequence (switch the main potentiostat on, read its state, switch it off); then cyclic
voltammetry on a KM3: live rows as they arrive, then the complete result as a DC dataset;
then an impedance spectrum, printed as a short Bode table.

Without a workstation at hand, the script starts the project's workstation double (a stand-in on
127.0.0.1) named by the environment variable VARNEL_WORKSTATION_DOUBLE, as `scripts/example` does.
Otherwise set KM3_HOST and KM3_PORT to talk to a real workstation.
"""

import math
import os
import subprocess
import sys

import varnel_link as vl
from varnel_link.control import GetPotentiostatStateJob, SwitchOffJob, SwitchOnJob
from varnel_link.meas import CvJob, EisGenerateJob
from varnel_link.meas.stop import MaxLimitStopCondition


def start_workstation_double():
    executable = os.environ.get("VARNEL_WORKSTATION_DOUBLE")
    if not executable:
        sys.exit("set KM3_HOST and KM3_PORT, or VARNEL_WORKSTATION_DOUBLE to the workstation double")
    double = subprocess.Popen([executable, "--time-limit", "60"], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                              text=True)
    # The double's first line reads "PORT <port> HTTP <port> ...".
    fields = double.stdout.readline().split()
    if fields[:1] != ["PORT"]:
        double.kill()
        sys.exit("the workstation double did not start")
    return double, fields[1]


def main():
    double = None
    host, port = os.environ.get("KM3_HOST"), os.environ.get("KM3_PORT")
    if not host or not port:
        double, port = start_workstation_double()
        host = "127.0.0.1"
    link = vl.VarnelLink(host, port)
    try:
        error = link.connect()
        if error:
            sys.exit(f"could not connect to {host}:{port}: {error.get_message_formatted()}")
        print(f"connected to {host}:{port} (library {vl.__version__})")

        # Switch the main potentiostat on at 0 V with the workstation's checks, read its state, switch it off.
        for control in (SwitchOnJob("MAIN:1:POT", vl.PotentiostatCoupling.POTENTIOSTATIC, 0.0),
                        GetPotentiostatStateJob("MAIN:1:POT"), SwitchOffJob("MAIN:1:POT")):
            if link.do_job(control):
                sys.exit(f"the control job failed: {control.get_last_job_error_message()}")
            if isinstance(control, SwitchOnJob):
                applied = control.get_job_result()
                print(f"switched on: bias {applied.applied_bias:.3g} V, current {applied.current:.3g} A")
            elif isinstance(control, GetPotentiostatStateJob):
                state = control.get_job_result()
                print(f"potentiostat on: {state.switched_on}, coupling {state.coupling.name}, "
                      f"voltage range {state.voltage_range_index}")
        print("switched off")

        # Live data arrive on a library thread while do_job waits; the callbacks only print.
        link.set_event_handler(vl.VarnelLinkEventHandler.make_live_data_header_event_handler(
            lambda header, job_info: print("columns:", [c.get_dimension() for c in header.get_columns()])))
        link.set_event_handler(vl.VarnelLinkEventHandler.make_live_data_rows_event_handler(
            lambda rows: [print("row:", ", ".join(f"{value:.4g}" for value in row)) for row in rows]))

        # 0 V -> 1 V -> -1 V -> 0 V at 100 mV/s, one cycle, 25 rows/s; stop early above 5 mA.
        job = CvJob(start_value=0.0, first_vertex=1.0, second_vertex=-1.0, end_value=0.0, scan_rate=0.1,
                    output_data_rate=25.0, num_cycles=1.0, autorange=False, current_range=0.01,
                    turn_limit_check=False, upper_turn_boundary=0.01, lower_turn_boundary=-0.01,
                    step_height=0.0, ir_drop=0.0, meta_data={"sample": "example cell"},
                    stop_conditions=[MaxLimitStopCondition("current", 0.005)])
        error = link.do_job(job)
        if error and error.get_error_code_enum() is not vl.ErrorCodeEnum.STOP_CONDITION_TRIGGERED:
            sys.exit(f"the job failed: {job.get_last_job_error_message()}")
        print("job", job.get_last_job_info().get_job_id(), job.get_last_job_info().get_status_string())

        dataset = link.get_job_result_data(job)
        if isinstance(dataset, vl.ErrorObject):
            sys.exit(f"no result data: {dataset.get_message_formatted()}")
        columns = dataset.get_header().get_columns()
        print("dataset columns:", ", ".join(f"{c.get_dimension()} [{c.get_unit()}]" for c in columns))
        print("dataset rows:", dataset.get_row_count())

        # Impedance from 100 kHz down to 10 Hz, 10 mV amplitude around 0 V.
        eis = EisGenerateJob(bias=0.0, min_frequency=10.0, max_frequency=1e5, start_frequency=1e5,
                             points_per_decade_upper=5, points_per_decade_lower=5, pre_duration=0.1, pre_waves=1,
                             meas_duration=0.5, meas_waves=5, amplitude=0.01)
        error = link.do_job(eis)
        if error:
            sys.exit(f"the impedance job failed: {eis.get_last_job_error_message()}")
        spectrum = link.get_job_result_data(eis)
        if isinstance(spectrum, vl.ErrorObject):
            sys.exit(f"no impedance result: {spectrum.get_message_formatted()}")
        impedance = spectrum.get_impedance_data()
        print(f"impedance {impedance.get_impedance_name()}:")
        print(f"{'frequency [Hz]':>15} {'|Z| [Ohm]':>12} {'phase [deg]':>12}")
        for frequency, z in impedance.get_calculated_spectra().items():
            print(f"{frequency:15.4g} {abs(z):12.5g} {math.degrees(math.atan2(z.imag, z.real)):12.2f}")
    finally:
        link.disconnect()
        if double is not None:
            double.stdin.close()
            double.wait(timeout=10)


if __name__ == "__main__":
    main()
