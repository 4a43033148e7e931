"""One facade used from several Python threads at once. A crash or a hang is the failure, so each scenario
runs in a child process of its own, bounded in time."""

from child import finish_child, run_child, start_child
from peers import ScriptedWorkstation


def test_connect_and_disconnect_beside_calls_on_other_threads(workstation):
    report = run_child("""
        link = vl.VarnelLink("{host}", "{port}")
        allowed = {{ErrorCodeEnum.CONNECTION_NOT_ESTABLISHED, ErrorCodeEnum.CONNECTION_WAS_CLOSED,
                   ErrorCodeEnum.CONNECTION_BROKEN}}
        stop = threading.Event()
        unexpected = []

        def check(result):
            if isinstance(result, vl.ErrorObject) and result and result.get_error_code_enum() not in allowed:
                unexpected.append(result.get_error_code_enum().name)

        def queries():
            while not stop.is_set():
                check(link.get_job_info_list())
                check(link.get_workstation_status())

        def jobs():
            while not stop.is_set():
                check(link.do_job(vl.control.ReenumerateHardwareJob()))

        workers = [threading.Thread(target=queries), threading.Thread(target=jobs)]
        for worker in workers:
            worker.start()
        for _ in range(40):
            error = link.connect()
            assert not error or error.get_error_code_enum() is ErrorCodeEnum.ALREADY_CONNECTED, str(error)
            link.disconnect()
        stop.set()
        for worker in workers:
            worker.join(30)
        print(json.dumps({{"returned": not any(worker.is_alive() for worker in workers), "unexpected": unexpected}}))
        """, timeout=90, host=workstation.host, port=workstation.port)
    assert report == {"returned": True, "unexpected": []}


def test_disconnect_ends_calls_waiting_on_other_threads():
    # Calls that would wait a minute, on two other threads and on the main thread (whose call runs on a
    # worker so that Ctrl-C can reach it); a disconnect from yet another thread ends all three.
    with ScriptedWorkstation() as peer:
        child = start_child("""
            link = vl.VarnelLink("127.0.0.1", "{port}")
            link.set_request_timeout(datetime.timedelta(seconds=60))
            assert not link.connect()
            outcomes = {{}}

            def record(name, result):
                outcomes[name] = result.get_error_code_enum().name if isinstance(result, vl.ErrorObject) else "value"

            def call(name, operation):
                record(name, operation())

            def disconnect_on_cue():
                sys.stdin.read()
                link.disconnect()

            threads = [threading.Thread(target=call, args=("do_job", lambda: link.do_job(vl.control.ReenumerateHardwareJob()))),
                       threading.Thread(target=call, args=("get_workstation_status", link.get_workstation_status)),
                       threading.Thread(target=disconnect_on_cue)]
            for thread in threads:
                thread.start()
            record("get_job_info_list on the main thread", link.get_job_info_list())
            for thread in threads:
                thread.join(20)
            print(json.dumps(outcomes))
            """, port=peer.port)
        waiting = peer.wait_until(lambda: {"/job/start", "/status", "/job/list"} <= set(peer.paths()), 20)
        report = finish_child(child)
    assert waiting, peer.paths()
    assert report == dict.fromkeys(["do_job", "get_workstation_status", "get_job_info_list on the main thread"],
                                   "CONNECTION_WAS_CLOSED")
