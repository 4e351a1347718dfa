# The fitted networks and the linkages' forward operations step by step through the module
# globals (`np` and the rotation helpers, found by name at each use), for the calls the
# native path does not take.


# The unit indices are written out: before Python 3.10 a function over the module namespace
# finds no builtins such as range.
def forward_network(fallbacks, tables, q0, q1):
    units = (0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19)
    weights_in, weights_out, biases, output_biases, scaling_in, scaling_out = tables
    b_a = np.array(weights_in)
    c_a = np.array(weights_out)
    a = np.array(biases)
    b = np.zeros(20)
    xp1 = np.array(output_biases)
    result = np.zeros(2)
    x0 = ((q0 - scaling_in[0]) * scaling_in[1]) - 1
    x1 = ((q1 - scaling_in[2]) * scaling_in[3]) - 1
    for i in units:
        n = a[i] + ((b_a[i] * x0) + (b_a[i + 20] * x1))
        b[i] = (2 / (np.exp(-2 * n) + 1)) - 1
    for k in (0, 1):
        s = 0.0
        for i in units:
            s = s + (c_a[k + 2 * i] * b[i])
        result[k] = (((xp1[k] + s) + 1) / scaling_out[2 * k + 1]) + scaling_out[2 * k]
    return (result[0], result[1])


def two_chain_forward(fallbacks, self, joint_position_l, joint_position_r, joint_velocity_l,
                      joint_velocity_r, joint_torque_l, joint_torque_r, first_angle,
                      second_angle):
    rotation_matrix = radian_to_rotation_matrix(first_angle, second_angle)
    target_rc1 = np.dot(rotation_matrix, self.initial_rc1)
    target_rc2 = np.dot(rotation_matrix, self.initial_rc2)
    M = fallbacks["rate_map"](fallbacks, self, target_rc1, target_rc2, joint_position_l,
                              joint_position_r, second_angle)
    joint_velocity = np.array([joint_velocity_l, joint_velocity_r])
    first_rate, second_rate = np.linalg.inv(M).dot(joint_velocity)
    joint_torque = np.array([joint_torque_l, joint_torque_r])
    first_torque, second_torque = np.linalg.inv(np.linalg.inv(M).T).dot(joint_torque)
    return first_rate, second_rate, first_torque, second_torque


def ankle_forward(fallbacks, self, joint_position_up_deg, joint_position_lower_deg,
                  joint_velocity_up_deg, joint_velocity_lower_deg, joint_torque_up,
                  joint_torque_lower):
    if self.isLeft:
        joint_position_l = np.deg2rad(joint_position_up_deg)
        joint_position_r = np.deg2rad(joint_position_lower_deg)
        joint_velocity_l = np.deg2rad(joint_velocity_up_deg)
        joint_velocity_r = np.deg2rad(joint_velocity_lower_deg)
        joint_torque_l = joint_torque_up
        joint_torque_r = joint_torque_lower
        ankle_position_roll, ankle_position_pitch = self.left_fk_nnfit(joint_position_l,
                                                                       joint_position_r)
    else:
        joint_position_l = np.deg2rad(joint_position_lower_deg)
        joint_position_r = np.deg2rad(joint_position_up_deg)
        joint_velocity_l = np.deg2rad(joint_velocity_lower_deg)
        joint_velocity_r = np.deg2rad(joint_velocity_up_deg)
        joint_torque_l = joint_torque_lower
        joint_torque_r = joint_torque_up
        ankle_position_roll, ankle_position_pitch = self.right_fk_nnfit(joint_position_l,
                                                                        joint_position_r)
    (ankle_velocity_roll, ankle_velocity_pitch, ankle_torque_roll,
     ankle_torque_pitch) = fallbacks["two_chain_forward"](
        fallbacks, self, joint_position_l, joint_position_r, joint_velocity_l, joint_velocity_r,
        joint_torque_l, joint_torque_r, ankle_position_roll, ankle_position_pitch)
    return (np.rad2deg(ankle_position_pitch), np.rad2deg(ankle_position_roll),
            np.rad2deg(ankle_velocity_pitch), np.rad2deg(ankle_velocity_roll), ankle_torque_pitch,
            ankle_torque_roll)


def wrist_forward(fallbacks, self, joint_position_up_deg, joint_position_lower_deg,
                  joint_velocity_up_deg, joint_velocity_lower_deg, joint_torque_up,
                  joint_torque_lower):
    joint_position_l = np.deg2rad(-1 * joint_position_lower_deg)
    joint_position_r = np.deg2rad(joint_position_up_deg)
    joint_velocity_l = np.deg2rad(-1 * joint_velocity_lower_deg)
    joint_velocity_r = np.deg2rad(joint_velocity_up_deg)
    joint_torque_l = -1 * joint_torque_lower
    joint_torque_r = joint_torque_up
    wrist_position_pitch, wrist_position_roll = self.fk_nnfit(joint_position_l, joint_position_r)
    (wrist_velocity_pitch, wrist_velocity_roll, wrist_torque_pitch,
     wrist_torque_roll) = fallbacks["two_chain_forward"](
        fallbacks, self, joint_position_l, joint_position_r, joint_velocity_l, joint_velocity_r,
        joint_torque_l, joint_torque_r, wrist_position_pitch, wrist_position_roll)
    if self.isLeft:
        return (np.rad2deg(wrist_position_roll), np.rad2deg(-1 * wrist_position_pitch),
                np.rad2deg(wrist_velocity_roll), np.rad2deg(-1 * wrist_velocity_pitch),
                wrist_torque_roll, -1 * wrist_torque_pitch)
    return (np.rad2deg(-1 * wrist_position_roll), np.rad2deg(wrist_position_pitch),
            np.rad2deg(-1 * wrist_velocity_roll), np.rad2deg(wrist_velocity_pitch),
            -1 * wrist_torque_roll, wrist_torque_pitch)


# Takes what the neck's inverse returns, chain 1's angle, rate and torque negated, and returns
# the platform values unsigned: the exact inverse of the neck's inverse.
def neck_forward(fallbacks, self, joint_position_l_deg, joint_position_r_deg,
                 joint_velocity_l_deg, joint_velocity_r_deg, joint_torque_l, joint_torque_r):
    joint_position_l = -np.deg2rad(joint_position_l_deg)
    joint_position_r = np.deg2rad(joint_position_r_deg)
    joint_velocity_l = -np.deg2rad(joint_velocity_l_deg)
    joint_velocity_r = np.deg2rad(joint_velocity_r_deg)
    neck_position_roll, neck_position_pitch = self.fk_nnfit(joint_position_l, joint_position_r)
    (neck_velocity_roll, neck_velocity_pitch, neck_torque_roll,
     neck_torque_pitch) = fallbacks["two_chain_forward"](
        fallbacks, self, joint_position_l, joint_position_r, joint_velocity_l, joint_velocity_r,
        -1 * joint_torque_l, joint_torque_r, neck_position_roll, neck_position_pitch)
    return (np.rad2deg(neck_position_pitch), np.rad2deg(neck_position_roll),
            np.rad2deg(neck_velocity_pitch), np.rad2deg(neck_velocity_roll), neck_torque_pitch,
            neck_torque_roll)
