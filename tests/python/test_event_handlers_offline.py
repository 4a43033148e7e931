"""Event handler factories and their registration on a facade without a connection."""

import pytest

import varnel_link as vl
from varnel_link import EventTypeEnum, VarnelLinkEventHandler as Handler

FACTORIES = [
    (Handler.make_live_data_header_event_handler, EventTypeEnum.LIVE_DATA_HEADER),
    (Handler.make_live_data_header_eis_event_handler, EventTypeEnum.LIVE_DATA_HEADER_EIS),
    (Handler.make_live_data_rows_event_handler, EventTypeEnum.LIVE_DATA_ROWS),
    (Handler.make_live_data_row_eis_event_handler, EventTypeEnum.LIVE_DATA_ROW_EIS),
    (Handler.make_live_data_wave_event_handler, EventTypeEnum.LIVE_DATA_WAVES),
    (Handler.make_live_data_finished_event_handler, EventTypeEnum.LIVE_DATA_FINISHED),
    (Handler.make_job_done_event_handler, EventTypeEnum.JOB_DONE),
    (Handler.make_job_status_update_event_handler, EventTypeEnum.JOB_STATUS_UPDATE),
    (Handler.make_job_log_message_event_handler, EventTypeEnum.MESSAGE_FROM_JOB),
    (Handler.make_log_message_event_handler, EventTypeEnum.MESSAGE_FROM_SERVER),
]


@pytest.mark.parametrize("factory, event_type", FACTORIES, ids=[t.name for _, t in FACTORIES])
def test_factory_types(factory, event_type):
    handler = factory(lambda *args: None)
    assert handler.get_type() is event_type
    for bad in (None, 3, "text"):
        with pytest.raises(TypeError):
            factory(bad)


def test_handler_objects_are_closed():
    handler = Handler.make_job_done_event_handler(print)
    with pytest.raises(AttributeError):
        handler.note = 1
    with pytest.raises(TypeError):
        Handler()


def test_registration_without_connection():
    link = vl.VarnelLink("127.0.0.1")
    handler = Handler.make_job_done_event_handler(print)
    link.set_event_handler(handler)
    link.set_event_handler(handler)
    link.clear_event_handler(handler)
    link.clear_event_handler(handler)
    with pytest.raises(TypeError):
        link.clear_event_handler(print)


def test_callable_lives_as_long_as_the_handler():
    import gc
    import weakref

    class Callback:
        def __call__(self, info):
            pass

    callback = Callback()
    ref = weakref.ref(callback)
    handler = Handler.make_job_done_event_handler(callback)
    del callback
    gc.collect()
    assert ref() is not None
    link = vl.VarnelLink("127.0.0.1")
    link.set_event_handler(handler)
    del handler
    gc.collect()
    assert ref() is not None
    del link
    gc.collect()
    assert ref() is None
