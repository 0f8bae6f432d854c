-- The private channel "zarem:sync": only an active account may receive its
-- change signals. The hosted service checks this policy when a socket joins.
CREATE POLICY zarem_sync_receive ON realtime.messages FOR SELECT TO authenticated
    USING (topic = 'zarem:sync' AND realtime.topic() = 'zarem:sync' AND public.app_may_listen());
